#include "http/proxy_choice.h"

#include <gtest/gtest.h>

namespace lomars {
namespace {

TEST(ProxyChoice, HostsTheExceptionListReachesWithoutAProxy) {
  struct Case {
    std::string host, noProxy;
    bool direct;
  };
  for (const Case& c : std::vector<Case>{
           {"abc.supabase.co", "", false},
           {"abc.supabase.co", "*", true},
           // "*" stands for every host only on its own.
           {"abc.supabase.co", "*,other", false},
           // A name is itself and every host under it, in any letter case, a leading or trailing dot
           // aside; never a host that merely ends in the same letters.
           {"abc.supabase.co", "supabase.co", true},
           {"abc.supabase.co", ".supabase.co", true},
           {"abc.supabase.co", "SUPABASE.CO.", true},
           {"ABC.Supabase.Co", "abc.supabase.co", true},
           {"abc.supabase.co.", "abc.supabase.co", true},
           {"notsupabase.co", "supabase.co", false},
           {"supabase.co", "abc.supabase.co", false},
           {"abc.supabase.co", "co.uk", false},
           // Separated by commas or blanks, any number of them.
           {"abc.supabase.co", "localhost,  ,, supabase.co", true},
           {"abc.supabase.co", "localhost\tsupabase.co", true},
           {"abc.supabase.co", ",,,", false},
           // An IPv4 host: the address, or a network it is in.
           {"127.0.0.1", "127.0.0.1", true},
           {"127.0.0.1", "localhost,127.0.0.1", true},
           {"127.0.0.2", "127.0.0.1", false},
           {"10.1.2.3", "10.0.0.0/8", true},
           {"11.1.2.3", "10.0.0.0/8", false},
           {"192.168.1.77", "192.168.1.64/26", true},
           {"192.168.1.128", "192.168.1.64/26", false},
           {"10.1.2.3", "10.1.2.3/32", true},
           {"10.1.2.3", "10.0.0.0/33", false},
           // Not an address: no network matches it, and a name that looks like a suffix doesn't either.
           {"10.1.2.3", "2.3", false},
           {"010.1.2.3", "10.0.0.0/8", false},
           // An IPv6 host, in or out of its brackets, is the same address written the same way.
           {"[::1]", "::1", true},
           {"[::1]", "localhost", false},
           {"[fe80::1]", "FE80::1", true}}) {
    EXPECT_EQ(reachedWithoutProxy(c.host, c.noProxy), c.direct) << c.host << " / " << c.noProxy;
  }
}

TEST(ProxyChoice, TheSchemesProxyElseTheOneForAllUnlessTheHostIsExcepted) {
  ProxySettings proxies;
  proxies.http = "http://plain.example:3128";
  proxies.https = "https://secure.example:3129";
  proxies.all = "socks5://all.example:1080";
  EXPECT_EQ(proxyFor("https://abc.supabase.co/storage/v1", proxies), proxies.https);
  EXPECT_EQ(proxyFor("http://abc.supabase.co/storage/v1", proxies), proxies.http);
  EXPECT_EQ(proxyFor("HTTPS://abc.supabase.co", proxies), proxies.https);

  proxies.https.clear();
  EXPECT_EQ(proxyFor("https://abc.supabase.co/storage/v1", proxies), proxies.all);
  proxies.all.clear();
  EXPECT_EQ(proxyFor("https://abc.supabase.co/storage/v1", proxies), std::nullopt);

  proxies.https = "https://secure.example:3129";
  proxies.noProxy = "supabase.co";
  EXPECT_EQ(proxyFor("https://abc.supabase.co/storage/v1", proxies), std::nullopt);
  EXPECT_EQ(proxyFor("https://other.example/storage/v1", proxies), proxies.https);
  // A URL that doesn't parse goes nowhere, through no proxy.
  EXPECT_EQ(proxyFor("https://", proxies), std::nullopt);
}

}  // namespace
}  // namespace lomars
