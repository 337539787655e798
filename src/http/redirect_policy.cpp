/*
 * Judges a redirect by its status and by its URLs as libcurl parses them, so letter case in the
 * host or a written-out default port changes nothing.
 */
#include "http/redirect_policy.h"

#include "http/url.h"

namespace lomars {

bool isFollowedRedirect(int status) { return status == 301 || status == 302 || status == 307 || status == 308; }

bool isDowngrade(const std::string& from, const std::string& to) { return isHttps(from) && !isHttps(to); }

void dropOriginBoundHeaders(HeaderMap& headers, const std::vector<std::string>& originBound, const std::string& home,
                            const std::string& to) {
  if (originOf(to) == originOf(home)) return;
  // The caller's headers change in place, so a later hop back to `home` doesn't restore them.
  for (const std::string& name : originBound) headers.remove(name);
}

}  // namespace lomars
