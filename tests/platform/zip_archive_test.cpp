// The ZIP container reader: what it reads (stored and deflated entries, data
// descriptors, ZIP64 fields, a stub in front) and every damage it refuses with a
// ZipError, including the limits that stop a ZIP bomb.

#include <gtest/gtest.h>

#include <span>
#include <string>

#include "platform/zip/zip_archive.h"
#include "zip_builder.h"

namespace qvorn::zip {
namespace {

using qvorn::testing::ZipBuilder;

// The span points into the string's own storage and owns nothing, so the string must outlive each
// use of it. That is why the tests below keep the built archive in a named `bytes`.
std::span<const std::uint8_t> bytesOf(const std::string& text) {
  return {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()};
}

// A missing name comes back as a marker text, so a failed lookup shows up as a mismatch in the
// comparison instead of a null dereference.
std::string readEntry(const ZipArchive& archive, std::string_view name) {
  const ZipEntry* entry = archive.find(name);
  if (entry == nullptr) return "<none>";
  return archive.readAll(*entry);
}

// The message of the ZipError that opening or reading every entry of `bytes` gives.
std::string failure(const std::string& bytes, ZipLimits limits = {}) {
  // Opening and reading share one try block because damage may come to light at either step. An
  // empty result means that both went through; an exception of another type is not caught here and
  // fails the test.
  try {
    ZipArchive archive(bytesOf(bytes), limits);
    for (const ZipEntry& entry : archive.entries()) archive.readAll(entry);
  } catch (const ZipError& error) {
    return error.what();
  }
  return "";
}

TEST(ZipArchive, ReadsStoredDeflatedDescribedAndZip64Entries) {
  std::string big(300000, 'x');
  // Letters at every seventh place (0 gives 'a', 7 gives 'h', 28 gives 'c') break up the run of x,
  // so a lost or misplaced stretch of the inflated data would show in the comparison.
  for (std::size_t i = 0; i < big.size(); i += 7) big[i] = static_cast<char>('a' + i % 26);
  ZipBuilder zip;
  zip.add("stored.xml", "<a/>", false);
  zip.add("xl/Deflated.xml", big);
  // The flag is set on the entry just added, and must be set before build() lays out the bytes.
  zip.add("described.xml", "<described/>").entries.back().descriptor = true;
  zip.add("zip64.xml", "<big/>").entries.back().zip64 = true;
  zip.prefix = "#!stub before the archive\n";
  std::string bytes = zip.build();
  ZipArchive archive(bytesOf(bytes));
  EXPECT_EQ(archive.entries().size(), 4u);
  EXPECT_EQ(readEntry(archive, "stored.xml"), "<a/>");
  EXPECT_EQ(readEntry(archive, "XL\\deflated.XML"), big);  // names as part names compare
  EXPECT_EQ(readEntry(archive, "/xl/deflated.xml"), big);
  EXPECT_EQ(readEntry(archive, "described.xml"), "<described/>");
  EXPECT_EQ(readEntry(archive, "zip64.xml"), "<big/>");
  EXPECT_EQ(archive.find("missing.xml"), nullptr);
}

TEST(ZipArchive, StreamsAnEntryInBoundedChunks) {
  std::string data(1 << 20, 'q');
  ZipBuilder zip;
  zip.add("part.xml", data);
  std::string bytes = zip.build();
  ZipArchive archive(bytesOf(bytes));
  std::size_t total = 0, largest = 0;
  // The sum catches lost or repeated bytes, the maximum an entry handed over whole. With chunks of
  // at most 65536 bytes, this 1 MiB part takes at least 16 calls.
  archive.read(*archive.find("part.xml"), [&](std::string_view chunk) {
    total += chunk.size();
    largest = std::max(largest, chunk.size());
  });
  EXPECT_EQ(total, data.size());
  EXPECT_LE(largest, std::size_t{64} << 10);
}

TEST(ZipArchive, RefusesDamage) {
  struct Case {
    const char* what;
    // Runs on a builder that already holds a.xml as entries[0], before the archive is built.
    std::function<void(ZipBuilder&)> damage;
    // A part of the expected message. An empty text is found in any message, so such a case only
    // asks for some ZipError and leaves open which check raises it.
    const char* message;
  };
  const Case cases[] = {
      {"bad CRC-32", [](ZipBuilder& z) { z.entries[0].crcDelta = 1; }, "bad CRC-32"},
      {"size said smaller", [](ZipBuilder& z) { z.entries[0].sizeDelta = -1; }, "more than its stated size"},
      {"size said larger", [](ZipBuilder& z) { z.entries[0].sizeDelta = 1; }, "less than its stated size"},
      {"stored size said larger", [](ZipBuilder& z) { z.entries[0].deflate = false; z.entries[0].sizeDelta = 1; },
       "sizes differ"},
      {"local name differs", [](ZipBuilder& z) { z.entries[0].localName = "other.xml"; }, "names another entry"},
      {"same name twice", [](ZipBuilder& z) { z.add("A.XML", "<b/>"); }, "two entries named"},
      {"offset past the data",
       [](ZipBuilder& z) {
         // Bytes 42 to 45 of a central directory record hold the local header's offset, low byte
         // first. These two make it 0x7F7F, or 32639, far past the end of this small archive.
         z.editCentral = [](std::size_t, std::string& record) { record[42] = '\x7F'; record[43] = '\x7F'; };
       },
       "no local header"},
      {"two entries at one offset",
       [](ZipBuilder& z) {
         z.add("b.xml", "<b/>");
         // Offset 0 is where a.xml's local header lies, so the record of b.xml now points at it
         // too.
         z.editCentral = [](std::size_t, std::string& record) { record.replace(42, 4, std::string(4, '\0')); };
       },
       ""},
      {"encrypted entry",
       [](ZipBuilder& z) { z.editCentral = [](std::size_t, std::string& record) { record[8] |= 1; }; }, "encrypted"},
      {"unknown method",
       [](ZipBuilder& z) { z.editCentral = [](std::size_t, std::string& record) { record[10] = 12; }; }, "method"},
  };
  for (const Case& c : cases) {
    ZipBuilder zip;
    zip.add("a.xml", "<a>some text to deflate, some text to deflate</a>");
    c.damage(zip);
    std::string message = failure(zip.build());
    // Needed besides the search below: a case with an empty expected message would otherwise pass
    // even if nothing was refused.
    EXPECT_FALSE(message.empty()) << c.what;
    EXPECT_NE(message.find(c.message), std::string::npos) << c.what << ": " << message;
  }
}

TEST(ZipArchive, RefusesEveryCutOfAPackage) {
  ZipBuilder zip;
  zip.add("a.xml", std::string(5000, 'a'));
  zip.add("b.xml", "<b/>", false);
  std::string bytes = zip.build();
  // Takes each proper prefix, from no bytes at all to all but the last one. The end record closes
  // the archive, so even the shortest cut damages it.
  for (std::size_t size = 0; size < bytes.size(); ++size) {
    EXPECT_FALSE(failure(bytes.substr(0, size)).empty()) << size;
  }
  // The uncut bytes must pass, which shows that the refusals above come from the cuts and not from
  // the way the package was built.
  EXPECT_EQ(failure(bytes), "");
}

TEST(ZipArchive, BoundsWhatAPackageInflatesTo) {
  ZipBuilder zip;
  zip.add("bomb.xml", std::string(std::size_t{8} << 20, '\0'));  // 8 MiB of zeros: about 8 KiB deflated
  zip.add("second.xml", std::string(std::size_t{1} << 20, ' '));
  std::string bytes = zip.build();
  // Each limit gets a ZipLimits of its own with the other fields at their defaults, so the message
  // tells which limit stopped the package. Here the 8 MiB part exceeds 4 MiB.
  ZipLimits entry;
  entry.maxEntrySize = std::size_t{4} << 20;
  EXPECT_NE(failure(bytes, entry).find("limit of one part"), std::string::npos);
  ZipLimits ratio;
  // 8 MiB out of about 8 KiB is roughly 1000 to 1. With the floor at 1 MiB that is refused, while
  // the default floor lets the same bytes through below.
  ratio.ratioFloor = std::size_t{1} << 20;
  EXPECT_NE(failure(bytes, ratio).find("compression ratio"), std::string::npos);
  ZipLimits total;
  total.maxTotalSize = std::size_t{17} << 19;  // 8.5 MiB: each entry fits, both do not
  EXPECT_NE(failure(bytes, total).find("inflates past its limit"), std::string::npos);
  ZipLimits entries;
  entries.maxEntries = 1;
  EXPECT_NE(failure(bytes, entries).find("more entries"), std::string::npos);
  EXPECT_EQ(failure(bytes), "");  // the defaults let a sound package through
}

TEST(ZipArchive, FoldsNamesAsPartNamesCompare) {
  // Folding lowers the case, turns backslashes into slashes and drops leading slashes, so a name
  // made of slashes alone folds to nothing.
  EXPECT_EQ(ZipArchive::foldedName("/XL\\Worksheets/Sheet1.XML"), "xl/worksheets/sheet1.xml");
  EXPECT_EQ(ZipArchive::foldedName("///"), "");
}

}  // namespace
}  // namespace qvorn::zip
