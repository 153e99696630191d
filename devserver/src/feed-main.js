#!/usr/bin/env node
// Command line: node src/feed-main.js --folder DIR [--port N]. Serves the update feed and the
// packages in DIR (as scripts/release.mjs writes them) on 127.0.0.1, by default on the port that
// the development and test builds take as their update origin. Prints one line once it listens.

import { parseArgs } from 'node:util';
import { startFeedServer } from './feed.js';

const DEFAULT_PORT = 47833;

const { values } = parseArgs({ options: { folder: { type: 'string' }, port: { type: 'string' } } });
const port = values.port === undefined ? DEFAULT_PORT : Number(values.port);
if (!values.folder || !Number.isInteger(port) || port < 0 || port > 65535) {
  console.error('usage: node src/feed-main.js --folder DIR [--port N]');
  process.exit(2);
}
const running = await startFeedServer({ folder: values.folder, port }).catch((err) => {
  console.error(`feed: could not start: ${err.message}`);
  process.exit(1);
});
console.log(`feed listening on ${running.url}`);
for (const signal of ['SIGINT', 'SIGTERM']) {
  process.once(signal, async () => {
    await running.close();
    process.exit(0);
  });
}
