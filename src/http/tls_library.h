#pragma once

namespace lomars {

// Whether libcurl's TLS is Windows' own Schannel, which differs from OpenSSL where the tool must
// know it: it checks certificates against Windows' store whenever no CA file is named, reads no
// folder of authorities, and reports a peer that leaves without closing TLS as a failure to receive.
bool tlsIsSchannel();

}  // namespace lomars
