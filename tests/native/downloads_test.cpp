/*
 * Checks the download policy words, the DOWNLOAD report lines, the choice of file names and the
 * pacing of progress reports. DownloadNames combines two sources when it picks a name: a callback
 * that tells whether a path exists, here backed by the in-memory Folder, and its own list of
 * reserved paths. A reservation lasts until release() is called with the path that was handed out.
 */
#include "events/downloads.h"

#include <gtest/gtest.h>

#include <set>

namespace mirelo {
namespace {

// Matching is exact, case and trailing blanks included, and unknown text falls back to automatic
// instead of failing.
TEST(DownloadPolicy, OnlyTheExactWordsDenyOrAsk) {
  const std::pair<const char*, DownloadPolicy> cases[] = {
      {"deny", DownloadPolicy::deny},          {"ask", DownloadPolicy::ask},        {"", DownloadPolicy::automatic},
      {"download", DownloadPolicy::automatic}, {"Deny", DownloadPolicy::automatic}, {"ask ", DownloadPolicy::automatic},
      {"auto", DownloadPolicy::automatic},
  };
  for (const auto& [text, policy] : cases) EXPECT_EQ(parse_download_policy(text), policy) << text;
}

TEST(DownloadLine, FieldsAppearOnlyWhereTheStateCarriesThem) {
  // An empty path is written as null and an unknown total, held as 0, as -1. Byte counts past 32
  // bits must come out whole, as must the largest 32-bit id. The row with the error text needs the
  // x delimiter because its text contains a parenthesis followed by a quote, which would end a
  // plain raw string.
  const std::pair<DownloadReport, const char*> cases[] = {
      {{1, "https://a.test/r.pdf", "r.pdf", "", "denied"},
       R"(DOWNLOAD {"id":1,"url":"https://a.test/r.pdf","filename":"r.pdf","path":null,"state":"denied"})"},
      {{2, "u", "r (2).pdf", "C:\\d\\r (2).pdf", "started"},
       R"(DOWNLOAD {"id":2,"url":"u","filename":"r (2).pdf","path":"C:\\d\\r (2).pdf","state":"started"})"},
      {{3, "u", "n", "C:\\n", "progress", 0, 0},
       R"(DOWNLOAD {"id":3,"url":"u","filename":"n","path":"C:\\n","state":"progress","bytes":0,"total":-1})"},
      {{4, "u", "n", "C:\\n", "progress", 5000000000, 6000000000},
       R"(DOWNLOAD {"id":4,"url":"u","filename":"n","path":"C:\\n","state":"progress","bytes":5000000000,"total":6000000000})"},
      {{4294967295u, "", "n", "C:\\n", "failed", -1, 0, "download interrupted (12)"},
       R"x(DOWNLOAD {"id":4294967295,"url":"","filename":"n","path":"C:\\n","state":"failed","error":"download interrupted (12)"})x"},
      {{5, "u\"\n", "a\tb", "", "cancelled"},
       R"(DOWNLOAD {"id":5,"url":"u\"\n","filename":"a\tb","path":null,"state":"cancelled"})"},
  };
  for (const auto& [report, line] : cases) EXPECT_EQ(download_line(report), line);
}

// Whichever separator comes last counts, even in a path that mixes both. When nothing follows it,
// "download" is the name.
TEST(DownloadFileName, TheLastComponentOfEitherSeparatorOrDownload) {
  const std::pair<const char*, const char*> cases[] = {
      {"C:\\Users\\u\\Downloads\\report.pdf", "report.pdf"},
      {"/tmp/a/b.zip", "b.zip"},
      {"C:\\mixed/dir\\x", "x"},
      {"plain", "plain"},
      {"C:\\dir\\", "download"},
      {"", "download"},
  };
  for (const auto& [path, name] : cases) EXPECT_EQ(download_file_name(path), name) << path;
}

struct Folder {
  std::set<std::string> files;
  // The callback keeps a pointer to this Folder, so the Folder must outlive it. It also sees files
  // added later.
  DownloadNames::EntryExists check() const {
    return [this](const std::string& path) { return files.count(path) != 0; };
  }
};

// Numbering starts at 2 and takes the first free number, so a gap is filled even when "(3)"
// exists. In ".bashrc" the last dot is the first character, so the suffix lands in front of it.
TEST(DownloadNames, SuffixesGoBeforeTheLastDotAndNamesWithoutOneGetThemAtTheEnd) {
  struct Case {
    const char* name;
    std::set<std::string> existing;
    const char* expected;
  };
  const Case cases[] = {
      {"report.pdf", {}, "D\\report.pdf"},
      {"report.pdf", {"D\\report.pdf"}, "D\\report (2).pdf"},
      {"report.pdf", {"D\\report.pdf", "D\\report (2).pdf"}, "D\\report (3).pdf"},
      {"notes", {"D\\notes"}, "D\\notes (2)"},
      {"a.tar.gz", {"D\\a.tar.gz"}, "D\\a.tar (2).gz"},
      {".bashrc", {"D\\.bashrc"}, "D\\ (2).bashrc"},
      {"gap.txt", {"D\\gap.txt", "D\\gap (3).txt"}, "D\\gap (2).txt"},
  };
  for (const Case& c : cases) {
    // A fresh object for each case, because a reservation from an earlier row would change the
    // number.
    DownloadNames names;
    Folder folder{c.existing};
    EXPECT_EQ(names.reserve_unique("D", c.name, folder.check()), c.expected) << c.name;
  }
}

TEST(DownloadNames, KeepsCountingPastNineHundredNinetyNineAndNeverReusesATakenName) {
  Folder folder;
  folder.files.insert("D\\r.pdf");
  for (int n = 2; n <= 999; ++n) folder.files.insert("D\\r (" + std::to_string(n) + ").pdf");
  DownloadNames names;
  EXPECT_EQ(names.reserve_unique("D", "r.pdf", folder.check()), "D\\r (1000).pdf");

  // When every candidate exists the search must end and return an empty string, so callers have to
  // check for it.
  DownloadNames full;
  const auto everything_exists = [](const std::string&) { return true; };
  EXPECT_EQ(full.reserve_unique("D", "r.pdf", everything_exists), "");
}

// The folder stays empty throughout, so reservations alone make these names taken. This covers the
// time before a download's file appears on disk.
TEST(DownloadNames, ANameInFlightIsTakenUntilItsDownloadEnds) {
  Folder empty;
  DownloadNames names;
  const std::string first = names.reserve_unique("D", "r.pdf", empty.check());
  EXPECT_EQ(first, "D\\r.pdf");
  EXPECT_EQ(names.reserve_unique("D", "r.pdf", empty.check()), "D\\r (2).pdf");
  // The file system ignores case, and so does the reservation.
  EXPECT_EQ(names.reserve_unique("d", "R.PDF", empty.check()), "d\\R (3).PDF");
  names.release(first);
  EXPECT_FALSE(names.reserved(first));
  EXPECT_TRUE(names.reserved("D\\r (2).pdf"));
  // The released name is free again at once, though "(2)" is still reserved.
  EXPECT_EQ(names.reserve_unique("D", "r.pdf", empty.check()), "D\\r.pdf");
}

// Times are in milliseconds. After the report at 250, 499 is 249 later and held back, while 500 is
// a full 250 later and passes.
TEST(ProgressThrottle, FirstAlwaysThenAtMostEveryQuarterSecond) {
  ProgressThrottle throttle;
  const std::pair<uint64_t, bool> steps[] = {
      {0, true},    {1, false},  {249, false},  {250, true},    {300, false},
      {499, false}, {500, true}, {10000, true}, {10249, false},
  };
  for (const auto& [now, reported] : steps) EXPECT_EQ(throttle.should_report(now), reported) << now;
  // The first call reports whatever the clock says, so a large starting value needs no special
  // case.
  ProgressThrottle late;
  EXPECT_TRUE(late.should_report(123456789));
  EXPECT_FALSE(late.should_report(123456789 + 249));
}

}  // namespace
}  // namespace mirelo
