#!/usr/bin/env node
// Command line: node src/main.js [--port N]. Port 0 picks a free port. Prints
// one line with the address once the server accepts connections.

import { parseArgs } from 'node:util';
import { startServer } from './server.js';

const DEFAULT_PORT = 8787;

function readPort(argv) {
  const { values } = parseArgs({ args: argv, options: { port: { type: 'string' } } });
  if (values.port === undefined) return DEFAULT_PORT;
  const port = Number(values.port);
  if (!/^\d+$/.test(values.port) || port > 65535) throw new Error(`not a port number: ${values.port}`);
  return port;
}

let port;
try {
  port = readPort(process.argv.slice(2));
} catch (err) {
  console.error(`devserver: ${err.message}\nusage: node src/main.js [--port N]`);
  process.exit(2);
}

const running = await startServer({ port }).catch((err) => {
  console.error(`devserver: could not start: ${err.message}`);
  process.exit(1);
});
console.log(`devserver listening on ${running.url}`);

for (const signal of ['SIGINT', 'SIGTERM']) {
  process.once(signal, async () => {
    await running.close();
    process.exit(0);
  });
}
