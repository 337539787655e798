// This machine's entry of platforms.json (Node's platform and architecture to the package holding the
// binary) and where that package's binary is installed, for the launcher and the install script.
'use strict';

const platforms = require('../platforms.json');

// { platform, binary }: platform is undefined where no binary is built for this machine, binary
// undefined where its package is not installed.
function locate() {
  const platform = platforms.find((p) => p.os === process.platform && p.cpu === process.arch);
  if (!platform) return { platforms };
  try {
    return { platforms, platform, binary: require.resolve(`${platform.package}/bin/${platform.binary}`) };
  } catch {
    return { platforms, platform };
  }
}

module.exports = { locate };
