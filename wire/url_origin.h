#pragma once
#include <string>
#include <string_view>

namespace mirelo {

// The origin a page call is tagged with: lower-cased scheme + "://" + host
// (case kept) + port, the port dropped when it is "0" or the default of its
// scheme (80 for http, 443 for https). User info before the last "@" of the
// authority is dropped, so "https://trusted.example@evil.test/" names
// evil.test. Every file URI gives "file://"; a text without "://" gives "null".
std::string url_origin(std::string_view uri);

}  // namespace mirelo
