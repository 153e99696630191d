// The update feed: "latest.json" and the packages from one folder, as the program's update origin
// serves them under "/downloads/desktop". No "latest.json" in the folder means no update (204).
// The folder is read at every request, so a test or a person can publish a release while the
// server runs (scripts/release.mjs writes such a folder).

import { createServer } from 'node:http';
import { readFile } from 'node:fs/promises';
import path from 'node:path';
import express from 'express';

const FEED_NAME = 'latest.json';

/** The routes under "/downloads/desktop"; `log` gets one entry per request. */
export function feedRouter(folder, log = []) {
  const router = express.Router();
  router.get('/desktop/:file', async (req, res) => {
    const { file } = req.params;
    log.push({ path: req.originalUrl, accept: req.get('accept') ?? null });
    // Only plain file names of the folder itself.
    if (file !== path.basename(file) || file.startsWith('.')) return res.status(404).end();
    let bytes;
    try {
      bytes = await readFile(path.join(folder, file));
    } catch {
      if (file === FEED_NAME) return res.status(204).end();
      return res.status(404).end();
    }
    res.type(file === FEED_NAME ? 'application/json' : 'application/octet-stream').send(bytes);
  });
  return router;
}

/**
 * A server of its own for the feed, on 127.0.0.1 (port 0 picks one). Gives
 * { url, port, requests, close }; `requests` lists what was asked, in order.
 */
export async function startFeedServer({ folder, port = 0 }) {
  const requests = [];
  const app = express();
  app.disable('x-powered-by');
  app.set('etag', false);
  app.use('/downloads', feedRouter(folder, requests));
  app.use((req, res) => res.status(404).end());
  const server = createServer(app);
  await new Promise((resolve, reject) => {
    server.once('error', reject);
    server.listen(port, '127.0.0.1', () => {
      server.off('error', reject);
      resolve();
    });
  });
  const actual = server.address().port;
  return {
    url: `http://127.0.0.1:${actual}`,
    port: actual,
    requests,
    close: () => new Promise((resolve) => {
      server.close(() => resolve());
      server.closeAllConnections();
    }),
  };
}
