/* The peer of `qvorn convert numbers.xls numbers.xlsx` in bench/compare: libxlsxwriter
 * (constant-memory mode) writing the same 2 million numbers as the numbers workbook,
 * 4 sheets of 50,000 rows by 10 columns, ((s*50000+r)*10+c)*0.37+0.001.
 *   xlsxwriter_numbers OUT.xlsx */
#include <stdio.h>
#include <xlsxwriter.h>

int main(int argc, char** argv) {
  if (argc != 2) {
    fprintf(stderr, "usage: xlsxwriter_numbers OUT.xlsx\n");
    return 2;
  }
  lxw_workbook_options options = {.constant_memory = LXW_TRUE, .tmpdir = NULL, .use_zip64 = LXW_FALSE};
  lxw_workbook* book = workbook_new_opt(argv[1], &options);
  for (int s = 0; s < 4; ++s) {
    char name[16];
    snprintf(name, sizeof name, "Sheet%d", s + 1);
    lxw_worksheet* sheet = workbook_add_worksheet(book, name);
    for (int r = 0; r < 50000; ++r) {
      for (int c = 0; c < 10; ++c) worksheet_write_number(sheet, r, c, ((s * 50000.0 + r) * 10 + c) * 0.37 + 0.001, NULL);
    }
  }
  return workbook_close(book) == LXW_NO_ERROR ? 0 : 1;
}
