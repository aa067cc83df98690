# Gives the page's sharing preview the page's public address: sites that
# show a preview of a shared link want the picture's address whole, which a
# folder that may be served anywhere cannot know by itself. With ADDRESS
# (the page's own, ending in /), PAGE (the assembled index.html) names
# ADDRESS/preview.png and carries og:url; with ADDRESS empty, the relative
# preview.png and no og:url, as the page's source has it.
#
#   cmake -DPAGE=build/web/index.html -DADDRESS=https://example.org/saturne/ -P web/page_address.cmake
#
# The page is rewritten only when that changes it.
if(NOT EXISTS "${PAGE}")
  message(FATAL_ERROR "page_address.cmake: PAGE (the assembled index.html) is needed")
endif()
if(ADDRESS AND NOT ADDRESS MATCHES "^https?://[^ \"<>]+/$")
  message(FATAL_ERROR "page_address.cmake: ADDRESS is the page's http:// or https:// address, ending in /")
endif()
file(READ ${PAGE} before)
string(REGEX REPLACE "<meta property=\"og:url\" content=\"[^\"]*\">\n" "" page "${before}")
string(REGEX REPLACE "(<meta property=\"og:image\" content=\")[^\"]*preview.png\"" "\\1${ADDRESS}preview.png\"" page "${page}")
if(ADDRESS)
  string(REPLACE "<meta property=\"og:type\" content=\"website\">\n"
    "<meta property=\"og:type\" content=\"website\">\n<meta property=\"og:url\" content=\"${ADDRESS}\">\n" page "${page}")
endif()
if(NOT page STREQUAL before)
  file(WRITE ${PAGE} "${page}")
endif()
