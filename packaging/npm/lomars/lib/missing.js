// What to tell when this machine's platform package is not installed, as fits the way lomars itself
// came: npm records that in its hidden lockfile, node_modules/.package-lock.json, as the `resolved`
// field of lomars's entry: `file:` and a path for a tarball, the tarball's address for a registry
// (which recent npm leaves out, omit-lockfile-registry-resolved). From a registry, the platform
// package is installed by name and version; from a release's tarball, it is the platform's tarball of
// the same release, named together with lomars's own, since the registry may not have it at all.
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
    const beside = path.join(path.dirname(tarball), platformTarball);
    lines.push(
      `lomars was installed from the tarball ${shownPath(tarball)}; the binary is in ${platformTarball} ` +
        'of the same release, to be installed together with it:',
      `npm install --save-dev ${shownPath(tarball)} ${shownPath(beside)}`);
    if (!fs.existsSync(beside)) {
      lines.push(`(${platformTarball} is not in ${shownPath(path.dirname(tarball))}: take it from the release)`);
    }
  } else if (from && (!from.resolved || /^https?:/.test(from.resolved))) {
    lines.push(
      'npm installs it with lomars unless optional dependencies are left out (--omit=optional, --no-optional);',
      `install it with: ${byName}`);
  } else {
    lines.push(
      'npm installs it with lomars unless optional dependencies are left out (--omit=optional, --no-optional);',
      `install it with: ${byName}`,
      `or, with lomars installed from a release's tarballs, name ${platformTarball} together with ${mainTarball}`);
  }
  return lines;
}

module.exports = { missingPackageLines };
