// The tool chooses the proxy itself (proxyFor) and hands libcurl the choice; it was written to follow
// libcurl's own reading of no_proxy. Here the linked libcurl is asked to choose for the same URL and
// list, by CURLOPT_PROXY and CURLOPT_NOPROXY, over many generated spellings of both, and the two
// choices are compared. libcurl's choice is seen where it connects: the proxy is 127.0.0.2, every
// other host is sent to 127.0.0.3 (CURLOPT_CONNECT_TO, so no name is ever looked up), and the socket
// is refused before it is opened, so nothing is ever sent anywhere.
#include <arpa/inet.h>
#include <curl/curl.h>
#include <gtest/gtest.h>
#include <netinet/in.h>

#include <clocale>
#include <cstdint>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "http/proxy_choice.h"
#include "text/shown_text.h"

namespace lomars {
namespace {

enum class Route { proxy, direct, none };

const char* nameOf(Route route) { return route == Route::proxy ? "proxy" : route == Route::direct ? "direct" : "none"; }

curl_socket_t refuseAndRecord(void* data, curlsocktype, curl_sockaddr* address) {
  auto* route = static_cast<Route*>(data);
  if (address->family == AF_INET) {
    const auto* in = reinterpret_cast<const sockaddr_in*>(&address->addr);
    const std::uint32_t host = ntohl(in->sin_addr.s_addr);
    if (host == 0x7f000002) *route = Route::proxy;
    if (host == 0x7f000003) *route = Route::direct;
  }
  return CURL_SOCKET_BAD;
}

// Where libcurl itself sends a request for `url` with `noProxy` as its exception list; none when it
// tried to connect nowhere.
Route libcurlRoute(CURL* curl, const std::string& url, const std::string& noProxy) {
  curl_easy_reset(curl);
  Route route = Route::none;
  std::unique_ptr<curl_slist, decltype(&curl_slist_free_all)> connectTo(curl_slist_append(nullptr, "::127.0.0.3:9"),
                                                                         curl_slist_free_all);
  EXPECT_EQ(curl_easy_setopt(curl, CURLOPT_URL, url.c_str()), CURLE_OK);
  EXPECT_EQ(curl_easy_setopt(curl, CURLOPT_PROXY, "http://127.0.0.2:9"), CURLE_OK);
  EXPECT_EQ(curl_easy_setopt(curl, CURLOPT_NOPROXY, noProxy.c_str()), CURLE_OK);
  EXPECT_EQ(curl_easy_setopt(curl, CURLOPT_CONNECT_TO, connectTo.get()), CURLE_OK);
  EXPECT_EQ(curl_easy_setopt(curl, CURLOPT_OPENSOCKETFUNCTION, refuseAndRecord), CURLE_OK);
  EXPECT_EQ(curl_easy_setopt(curl, CURLOPT_OPENSOCKETDATA, &route), CURLE_OK);
  EXPECT_EQ(curl_easy_perform(curl), CURLE_COULDNT_CONNECT) << url;
  return route;
}

Route toolRoute(const std::string& url, const std::string& noProxy) {
  ProxySettings proxies;
  proxies.http = "http://127.0.0.2:9";
  proxies.noProxy = noProxy;
  return proxyFor(url, proxies) ? Route::proxy : Route::direct;
}

// The hosts a URL may name, as written: names (with letter case, a trailing dot, an internationalised
// one), IPv4 addresses (and the shorter forms libcurl's URL parser rewrites), IPv6 addresses in
// brackets (with a zone).
const std::vector<std::string> kHosts = {
    "example.com",  "www.example.com", "WWW.Example.COM", "example.com.",   "notexample.com",
    "a.b.example.com", "localhost",    "com",             "b\xc3\xbc" "cher.example",
    "127.0.0.1",    "127.0.0.2",       "127.255.255.255", "10.1.2.3",       "192.168.1.77",
    "128.0.0.1",    "0.0.0.0",         "127.1",           "2130706433",     "0x7f.0.0.1",
    "[::1]",        "[0:0::1]",        "[2001:db8::1]",   "[2001:DB8::a]",  "[::ffff:127.0.0.1]",
    "[fe80::1%25eth0]"};

// Pieces of an exception list: names in every shape, addresses and networks with prefix lengths that
// atoi reads in its own way (a sign, leading zeros, trailing letters, past 2^31 and 2^32, negative),
// IPv6 networks, ports, wildcards, dots, and nothing.
const std::vector<std::string> kPatterns = {
    "example.com", ".example.com", "EXAMPLE.COM.", "*.example.com", "example.com:80", "xample.com", "com", ".",
    "..", "*", "localhost", "b\xc3\xbc" "cher.example", "xn--bcher-kva.example",
    "127.0.0.1", "127.0.0.0/8", "127.0.0.0/+8", "127.0.0.0/08", "127.0.0.0/4294967304", "127.0.0.0/-1",
    "127.0.0.0/", "127.0.0.0/0", "127.0.0.1/32", "127.0.0.0/33", "127.0.0.0/8x", "127.0.0.0/0x8",
    "127.0.0.0/2147483656", "127.0.0.0/18446744073709551624", "127.0.0.0/\n8", "127.0.0.0/-4294967288", "127.0.0.1:80",
    "127.1", "10.0.0.0/8", "10.1.2.3/31", "192.168.1.64/26", "0.0.0.0/0", "0.0.0.0/1", "128.0.0.0/1",
    "::1", "[::1]", "::1/128", "::/0", "::1/64", "0:0::1", "2001:db8::/32", "2001:DB8::/+32", "2001:db8::1/127",
    "::ffff:127.0.0.1", "::ffff:127.0.0.0/104", "fe80::1", "fe80::/10", "",
    // libcurl reads an address pattern of up to 127 bytes.
    "127.0.0.0/" + std::string(116, '0') + "8", "127.0.0.0/" + std::string(117, '0') + "8"};

const std::vector<std::string> kSeparators = {",", " ", ", ", ",,", "\t", " ,", " , "};
const std::vector<std::string> kEdges = {"", "", "", " ", ",", "\t"};

// A fixed series of exception lists of one to three pieces; the generator's own arithmetic, not a
// distribution's, so that every standard library makes the same series.
std::vector<std::string> generatedLists(std::size_t count) {
  std::mt19937 random(20261218);
  auto pick = [&random](const std::vector<std::string>& from) -> const std::string& {
    return from[random() % from.size()];
  };
  std::vector<std::string> lists = {"", "*", " *", "* ", "*,example.com", "example.com,*", "*.*", ",,,", " "};
  for (const std::string& pattern : kPatterns) lists.push_back(pattern);
  while (lists.size() < count) {
    std::string list = pick(kEdges) + pick(kPatterns);
    for (std::size_t more = random() % 3; more > 0; --more) list += pick(kSeparators) + pick(kPatterns);
    lists.push_back(list + pick(kEdges));
  }
  return lists;
}

// The pairs where the tool may choose otherwise than libcurl, each as "<url> with no_proxy=<list>:
// the tool goes <route>, libcurl <route>", with its reason. None: every difference found was fixed
// (a prefix length read as atoi reads it; an internationalised name weighed in its ASCII form).
const std::vector<std::string> kKnownDifferences = {};

// libcurl turns an internationalised name into its ASCII form by the locale's character set, as the
// tool does once main has set it from the environment; the test process has the C locale until then.
class Utf8Characters {
 public:
  Utf8Characters() : before_(std::setlocale(LC_CTYPE, nullptr)) { set_ = std::setlocale(LC_CTYPE, "C.UTF-8"); }
  ~Utf8Characters() { std::setlocale(LC_CTYPE, before_.c_str()); }
  bool set() const { return set_ != nullptr; }

 private:
  std::string before_;
  const char* set_ = nullptr;
};

// The tool's reading is libcurl 7.88's, the libcurl that every release binary links (Debian 12's, and
// its source for the static and Windows builds). Later releases changed their own reading: libcurl
// 8.14 (Debian 13) chooses the proxy for 5 of these lists where 7.88 and the tool go direct, each
// list holding an address or a network before the name that matches. Linked against another release,
// the tool still chooses as 7.88 does, so the comparison is made only with 7.88.
TEST(ProxyChoiceAgainstLibcurl, TheToolChoosesAsLibcurlDoes) {
  const curl_version_info_data* linked = curl_version_info(CURLVERSION_NOW);
  if (linked->version_num >> 8 != 0x0758)
    GTEST_SKIP() << "the tool reads no_proxy as libcurl 7.88 does; this is libcurl " << linked->version;
  Utf8Characters utf8;
  ASSERT_TRUE(utf8.set()) << "no C.UTF-8 locale";
  std::unique_ptr<CURL, decltype(&curl_easy_cleanup)> curl(curl_easy_init(), curl_easy_cleanup);
  ASSERT_TRUE(curl);
  const std::vector<std::string> lists = generatedLists(400);
  std::vector<std::string> differences;
  for (const std::string& host : kHosts)
    for (const std::string& port : {std::string(), std::string(":8080")}) {
      const std::string url = "http://" + host + port + "/storage/v1/object/lomar/a.txt";
      for (const std::string& noProxy : lists) {
        const Route theirs = libcurlRoute(curl.get(), url, noProxy);
        ASSERT_NE(theirs, Route::none) << url << ": libcurl refused the URL, so it chose nothing";
        const Route ours = toolRoute(url, noProxy);
        if (ours != theirs)
          differences.push_back(url + " with no_proxy=\"" + escapedControls(noProxy) + "\": the tool goes " +
                                nameOf(ours) + ", libcurl " + nameOf(theirs));
      }
    }
  EXPECT_EQ(differences, kKnownDifferences);
}

}  // namespace
}  // namespace lomars
