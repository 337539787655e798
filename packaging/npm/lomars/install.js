// The install script: puts this machine's lomars binary in the place of the launcher bin/lomars, so
// that node_modules/.bin/lomars, which npm makes a symbolic link to bin/lomars, runs the binary itself:
// the arguments' bytes and the standard streams exactly as given, and no Node started on each run.
// The binary is linked there (or copied, across file systems) under a temporary name and renamed over
// the launcher, so that a file shared with a package store is never written into and a failure leaves
// the launcher whole. It is done only where it is known to work:
// - npm alone, whose bin link on POSIX runs whatever file is there: other package managers link bins
//   their own way (pnpm's shell shims start `node bin/lomars` where it had a Node shebang);
// - not on Windows, whose shims run bin/lomars with Node, and whose binary must be named lomars.exe;
// - with the platform package installed (not with --omit=optional), its binary able to run here.
// Otherwise the launcher stays and runs the binary (its message names a missing package). It fetches
// nothing, prints nothing and never fails the install.
'use strict';

const { execFileSync } = require('child_process');
const fs = require('fs');
const path = require('path');
const { locate } = require('./lib/binary');

const launcher = path.join(__dirname, 'bin', 'lomars');
const temporary = path.join(__dirname, 'bin', `.lomars-${process.pid}`);

function placeBinary() {
  if (process.platform === 'win32') return;
  if (!/^npm\//.test(process.env.npm_config_user_agent || '')) return;
  const { binary } = locate();
  if (!binary) return;
  execFileSync(binary, ['--version'], { stdio: 'ignore', timeout: 30000 });
  try {
    fs.linkSync(binary, temporary);
  } catch {
    fs.copyFileSync(binary, temporary);
    fs.chmodSync(temporary, 0o755);
  }
  fs.renameSync(temporary, launcher);
}

try {
  placeBinary();
} catch {
  // The launcher stays in place and runs the binary.
}
try {
  // Left over where the launcher was the binary already (a rename between two links of one file
  // does nothing) or the rename failed.
  fs.unlinkSync(temporary);
} catch {
  // Renamed, or never made.
}
