// What to tell when this machine's platform package is not installed, as fits the way lomars itself
// came: npm records that in its hidden lockfile, node_modules/.package-lock.json, as the `resolved`
// field of lomars's entry: `file:` and a path for a tarball, the tarball's address for a registry
// (which recent npm leaves out, omit-lockfile-registry-resolved). From a registry, the platform
// package is installed by name and version. From a release's tarball, the registry may not have the
// platform packages at all: each is its tarball of the same release, beside lomars's own, named in
// the project's overrides (every platform's, so that the lock file records them all and `npm ci` works
// anywhere; a platform package named as the project's own dependency would fail on other platforms),
// and lomars installed again, so that npm resolves its optional dependencies through them.
'use strict';

const fs = require('fs');
const path = require('path');

// The file `npm pack` makes of a package: @lomars/linux-x64 1.2.3 is lomars-linux-x64-1.2.3.tgz.
function tarballName(name, version) {
  return `${name.replace(/^@/, '').replace('/', '-')}-${version}.tgz`;
}

// What npm's hidden lockfile says lomars (in packageDir) was resolved from, with the folder that
// its paths are relative to; undefined without such a record (another package manager, npm 6).
function resolvedFrom(packageDir) {
  for (let root = path.dirname(packageDir); ; root = path.dirname(root)) {
    try {
      const lock = JSON.parse(fs.readFileSync(path.join(root, 'node_modules', '.package-lock.json'), 'utf8'));
      const entry = lock.packages[path.relative(root, packageDir).split(path.sep).join('/')];
      if (entry) return { root, resolved: String(entry.resolved || '') };
    } catch {
      // No lockfile here, or not one that names lomars: look further up.
    }
    if (path.dirname(root) === root) return undefined;
  }
}

// A path as npm takes it for a file on its command line: relative to where the user is (a package
// script runs in the project's folder) when it is below, else whole; marked as a path, quoted if it
// has anything a shell would split or expand.
function shownPath(file) {
  const relative = path.relative(process.cwd(), file);
  const shown = !relative || relative.startsWith('..') || path.isAbsolute(relative) ? file : `.${path.sep}${relative}`;
  return /^[\w./\\:@+=,-]+$/.test(shown) ? shown : `"${shown}"`;
}

// FILE as an override in the package.json of the project in ROOT names it: a `file:` path relative to
// ROOT, with forward slashes on any system.
function overrideSpec(root, file) {
  return `file:${path.relative(root, file).split(path.sep).join('/')}`;
}

// The lines to print, without the `lomars: ` before each.
function missingPackageLines(platform, packageDir, version) {
  const lines = [
    `the package ${platform.package}, which holds the binary for ${platform.os} ${platform.cpu}, is not installed`,
  ];
  const byName = `npm install --save-dev ${platform.package}@${version}`;
  const platformTarball = tarballName(platform.package, version);
  const mainTarball = tarballName('lomars', version);
  const from = resolvedFrom(packageDir);
  const tarball = from && /^file:.*\.(tgz|tar\.gz|tar)$/.test(from.resolved)
    ? path.resolve(from.root, from.resolved.slice('file:'.length))
    : undefined;
  if (tarball) {
    const folder = path.dirname(tarball);
    const platforms = require('../platforms.json');
    const overrides = platforms.map((p) => {
      const file = path.join(folder, tarballName(p.package, version));
      return `"overrides[${p.package}]=${overrideSpec(from.root, file)}"`;
    });
    lines.push(
      `lomars was installed from the tarball ${shownPath(tarball)}; the binaries are in the platforms' tarballs ` +
        "of the same release, which npm takes once the project's overrides name them all and lomars is installed again:",
      `npm pkg set ${overrides.join(' ')}`,
      `npm install --save-dev ${shownPath(tarball)}`);
    const absent = platforms.map((p) => tarballName(p.package, version))
      .filter((name) => !fs.existsSync(path.join(folder, name)));
    if (absent.length > 0) {
      lines.push(`(${absent.join(', ')} ${absent.length === 1 ? 'is' : 'are'} not in ${shownPath(folder)}: ` +
        `take ${absent.length === 1 ? 'it' : 'them'} from the release)`);
    }
  } else if (from && (!from.resolved || /^https?:/.test(from.resolved))) {
    lines.push(
      'npm installs it with lomars unless optional dependencies are left out (--omit=optional, --no-optional);',
      `install it with: ${byName}`);
  } else {
    lines.push(
      'npm installs it with lomars unless optional dependencies are left out (--omit=optional, --no-optional);',
      `install it with: ${byName}`,
      `or, with lomars installed from a release's tarballs, name ${platformTarball} and the other platforms' ` +
        `in the project's overrides, then install ${mainTarball} (README: "From npm")`);
  }
  return lines;
}

module.exports = { missingPackageLines };
