#!/usr/bin/env node
// Runs the lomars binary of this machine's platform, which npm installed as one of this package's
// optional dependencies (platforms.json maps Node's platform and architecture to its package). The
// binary gets the arguments and the standard streams unchanged; its exit status, or the signal that
// ended it, becomes this process's own. Nothing is printed but when no binary can be found.
'use strict';

const { spawn } = require('child_process');
const platforms = require('../platforms.json');

function fail(lines) {
  process.stderr.write(lines.map((line) => `lomars: ${line}\n`).join(''));
  process.exit(1);
}

const platform = platforms.find((p) => p.os === process.platform && p.cpu === process.arch);
if (!platform) {
  fail([
    `no lomars binary is built for ${process.platform} ${process.arch}`,
    `binaries exist for: ${platforms.map((p) => `${p.os} ${p.cpu}`).join(', ')}`,
  ]);
}

let binary;
try {
  binary = require.resolve(`${platform.package}/bin/${platform.binary}`);
} catch {
  fail([
    `the package ${platform.package}, which holds the binary for ${process.platform} ${process.arch}, is not installed`,
    'npm installs it with lomars unless optional dependencies are left out (--omit=optional, --no-optional);',
    `install it with: npm install --save-dev ${platform.package}`,
  ]);
}

const child = spawn(binary, process.argv.slice(2), { stdio: 'inherit' });

// A signal sent to this process alone (kill, a CI runner's timeout) reaches the binary too. One from
// the terminal reaches both anyway; the binary ends on the first.
// Windows has no signals to pass on: Node's kill there ends the binary at once, which would cut off
// its own answer to Ctrl-C, and the console hands Ctrl-C, Ctrl-Break and its closing to every program
// attached to it, the binary included. This process only waits for the binary then, to end as it did.
const windows = process.platform === 'win32';
const forwarded = windows
  ? ['SIGINT', 'SIGBREAK', 'SIGHUP']
  : ['SIGINT', 'SIGTERM', 'SIGHUP', 'SIGQUIT', 'SIGUSR1', 'SIGUSR2'];
const forward = windows ? () => {} : (signal) => child.kill(signal);
for (const signal of forwarded) process.on(signal, forward);

child.on('error', (error) => fail([`cannot run ${binary}: ${error.message}`]));
child.on('exit', (code, signal) => {
  for (const s of forwarded) process.removeListener(s, forward);
  if (signal) {
    // Ends this process by the same signal, its default action restored first, so that a shell sees
    // what it would have seen of the binary itself.
    process.removeAllListeners(signal);
    process.kill(process.pid, signal);
    return;
  }
  process.exit(code);
});
