/*
 * Pins down, as tables of inputs and expected results, how a request for a file on a network share
 * is answered. share_path_for_url yields a UNC path, or an empty optional when the URL is not
 * accepted. parse_byte_range turns a Range header and a file size into an inclusive start and end
 * plus a partial flag, and range_response_headers writes the header text from that range. The last
 * test chains the two range functions, so both must be given the same size.
 */
#include "events/file_serving.h"

#include <gtest/gtest.h>

namespace mirelo {
namespace {

TEST(SharePath, ShareUrlsBecomeUncPathsWithEscapesDecoded) {
  const std::pair<const char*, const char*> cases[] = {
      {"file://server/share/a%20b.mp4", R"(\\server\share\a b.mp4)"},
      {"file://srv/s/dir/x.html", R"(\\srv\s\dir\x.html)"},
      {"file://srv/s", R"(\\srv\s)"},
      {"file://srv/s/%41%5a%c3%a9", "\\\\srv\\s\\AZ\xc3\xa9"},
      // A '%' without two hex digits stays as it is.
      {"file://srv/s/100%", R"(\\srv\s\100%)"},
      {"file://srv/s/a%2", R"(\\srv\s\a%2)"},
      {"file://srv/s/%zz%4", R"(\\srv\s\%zz%4)"},
      {"file://srv/s/%0g1", R"(\\srv\s\%0g1)"},
      {"file://srv/s/a..b/.x", R"(\\srv\s\a..b\.x)"},
  };
  for (const auto& [url, path] : cases) {
    // The has_value assertion is fatal because dereferencing an empty optional is undefined; rows
    // after a rejected one do not run.
    const auto got = share_path_for_url(url);
    ASSERT_TRUE(got.has_value()) << url;
    EXPECT_EQ(*got, path) << url;
  }
}

TEST(SharePath, LocalFilesOtherSchemesDevicesAndEscapesFromTheShareAreLeftToTheBrowser) {
  const char* const cases[] = {
      "file:///C:/x.html",
      "file://",
      "file:/",
      "http://srv/s/x",
      "FILE://srv/s/x",
      "file://./C:/Windows/win.ini",
      "file://./pipe/mirelo",
      "file://?/C:/x",
      "file://?/UNC/srv/s/x",
      "file://%3F/x/y",
      "file://%2E/pipe/p",
      "file://srv",
      "file://srv/",
      "file:///srv/s",
      "file://srv//x",
      "file://srv/s/../../other/x",
      "file://srv/s/a/%2e%2e/%2e%2e/x",
      "file://srv/s/a%2f..%2f..%2fx",
      "file://srv/s/.../x",
      "file://srv/s/./x",
      "file://srv/s/..",
      "file://srv/s/a%00.txt",
      "file://srv/s/a%5c..%5cx",
      "file://srv/s/a\\b",
      "file://srv/s/C:x",
      "file://srv/s/a%3a%24DATA",
  };
  for (const char* url : cases) EXPECT_FALSE(share_path_for_url(url).has_value()) << url;
}

TEST(ByteRange, TheRangeHeaderOnAThousandByteFile) {
  struct Case {
    const char* header;
    int64_t start, end;
    bool partial;
  };
  // Ends are inclusive, so 1000 bytes run from 0 to 999. An end past the file, or below a start
  // that lies inside it, becomes 999: bytes=50-10 gives 50 to 999. The 23-digit numbers do not fit
  // int64_t and must behave like any other value past the end.
  const Case cases[] = {
      {"", 0, 999, false},
      {"items=0-9", 0, 999, false},
      {"bytes=100-", 100, 999, true},
      {"bytes=0-99", 0, 99, true},
      {"bytes=5000-", 0, 999, false},
      {"bytes=10-5000", 10, 999, true},
      {"bytes=999-999", 999, 999, true},
      {"bytes=1000-", 0, 999, false},
      {"bytes=50-10", 50, 999, true},
      {"bytes=-500", 0, 999, false},
      // A start outside the file answers with the whole file, whatever end it names.
      {"bytes=2000-10", 0, 999, false},
      {"bytes=99999999999999999999999-", 0, 999, false},
      {"bytes=5-99999999999999999999999", 5, 999, true},
      {"bytes=0-0", 0, 0, true},
  };
  for (const Case& c : cases) {
    const ByteRange r = parse_byte_range(c.header, 1000);
    EXPECT_EQ(r.start, c.start) << c.header;
    EXPECT_EQ(r.end, c.end) << c.header;
    EXPECT_EQ(r.partial, c.partial) << c.header;
  }
}

TEST(ByteRange, AnEmptyFileHasNoBytesToAnnounce) {
  for (const char* header : {"", "bytes=0-", "bytes=0-0"}) {
    // A size of 0 leaves no last byte to name, so even bytes=0-0, one byte in the table above,
    // must give length 0.
    const ByteRange r = parse_byte_range(header, 0);
    EXPECT_FALSE(r.partial) << header;
    EXPECT_EQ(r.length(), 0) << header;
  }
}

TEST(ByteRange, HeadersAnnounceExactlyTheRange) {
  EXPECT_EQ(range_response_headers(parse_byte_range("", 1000), 1000),
            "Access-Control-Allow-Origin: *\nAccept-Ranges: bytes\nContent-Length: 1000");
  // The length counts both ends: 999 - 100 + 1 = 900. The number after the slash is the size of
  // the whole file.
  EXPECT_EQ(range_response_headers(parse_byte_range("bytes=100-", 1000), 1000),
            "Access-Control-Allow-Origin: *\nAccept-Ranges: bytes\nContent-Length: 900\n"
            "Content-Range: bytes 100-999/1000");
  EXPECT_EQ(range_response_headers(parse_byte_range("bytes=0-99", 1000), 1000),
            "Access-Control-Allow-Origin: *\nAccept-Ranges: bytes\nContent-Length: 100\n"
            "Content-Range: bytes 0-99/1000");
  // The fallback to the whole file must leave out Content-Range, giving the same headers as no
  // Range header.
  EXPECT_EQ(range_response_headers(parse_byte_range("bytes=2000-10", 1000), 1000),
            "Access-Control-Allow-Origin: *\nAccept-Ranges: bytes\nContent-Length: 1000");
}

}  // namespace
}  // namespace mirelo
