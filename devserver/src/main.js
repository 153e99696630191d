#!/usr/bin/env node
// Command line: node src/main.js [--port N] [--demo]. Port 0 picks a free port;
// --demo lets the demo account's phones receive a text every 20 to 40 seconds.
// Prints one line with the address once the server accepts connections.

import { parseArgs } from 'node:util';
import { startServer } from './server.js';

const DEFAULT_PORT = 8787;

function readOptions(argv) {
  const { values } = parseArgs({ args: argv, options: { port: { type: 'string' }, demo: { type: 'boolean' } } });
  const demo = values.demo === true;
  if (values.port === undefined) return { port: DEFAULT_PORT, demo };
  const port = Number(values.port);
  if (!/^\d+$/.test(values.port) || port > 65535) throw new Error(`not a port number: ${values.port}`);
  return { port, demo };
}

let options;
try {
  options = readOptions(process.argv.slice(2));
} catch (err) {
  console.error(`devserver: ${err.message}\nusage: node src/main.js [--port N] [--demo]`);
  process.exit(2);
}

const running = await startServer(options).catch((err) => {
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
