// The files every collection site shares, built into this program from src/host/web/site/.
#pragma once

#include <string_view>

namespace retrace::host {

extern const std::string_view kSiteScript;  // site.js: search, sorting, keyboard navigation
extern const std::string_view kSiteStyle;   // site.css: the index and the intro pages

}  // namespace retrace::host
