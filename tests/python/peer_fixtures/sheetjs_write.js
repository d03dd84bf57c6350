// Writes one workbook with SheetJS in each of the given book types.
//   node sheetjs_write.js BOOK.json OUT.xls:biff3 [OUT2.xls:biff4 ...]
// BOOK.json: {"sheets": [{"name": "S", "cells": [[row, col, kind, value], ...]}]}, kind
// being SheetJS's cell type: "n" number, "b" boolean, "e" error code, "s" text.
// The xlsx package is found through NODE_PATH (the project installs it into build/npm).
'use strict';
const fs = require('fs');
const XLSX = require('xlsx');

const [bookPath, ...outputs] = process.argv.slice(2);
if (!bookPath || outputs.length === 0) {
  console.error('usage: node sheetjs_write.js BOOK.json OUT:BOOKTYPE...');
  process.exit(2);
}
const book = JSON.parse(fs.readFileSync(bookPath, 'utf8'));
const workbook = XLSX.utils.book_new();
for (const sheet of book.sheets) {
  const worksheet = {};
  let lastRow = 0;
  let lastCol = 0;
  for (const [row, col, kind, value] of sheet.cells) {
    worksheet[XLSX.utils.encode_cell({r: row, c: col})] = {t: kind, v: value};
    lastRow = Math.max(lastRow, row);
    lastCol = Math.max(lastCol, col);
  }
  worksheet['!ref'] = XLSX.utils.encode_range({s: {r: 0, c: 0}, e: {r: lastRow, c: lastCol}});
  XLSX.utils.book_append_sheet(workbook, worksheet, sheet.name);
}
for (const output of outputs) {
  const at = output.lastIndexOf(':');
  XLSX.writeFile(workbook, output.slice(0, at), {bookType: output.slice(at + 1)});
}
