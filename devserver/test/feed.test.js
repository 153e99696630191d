import { test } from 'node:test';
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import { mkdtemp, readFile, rm, writeFile } from 'node:fs/promises';
import { tmpdir } from 'node:os';
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import { startFeedServer } from '../src/feed.js';

const root = path.resolve(path.dirname(fileURLToPath(import.meta.url)), '../..');
const keys = path.join(root, 'native/updates/tests/keys');

test('the feed folder: 204 without a release, then the release tool\'s feed and package', async (t) => {
  const folder = await mkdtemp(path.join(tmpdir(), 'kestrelin-feed-'));
  const feed = await startFeedServer({ folder });
  t.after(async () => {
    await feed.close();
    await rm(folder, { recursive: true, force: true });
  });
  const empty = await fetch(`${feed.url}/downloads/desktop/latest.json`, { headers: { accept: 'application/json' } });
  assert.equal(empty.status, 204);

  const built = path.join(folder, 'built.deb');
  await writeFile(built, 'package bytes');
  execFileSync('node', [path.join(root, 'scripts/release.mjs'), '--package', built, '--version', '1.2.0',
    '--key', path.join(keys, 'test.key'), '--base-url', `${feed.url}/downloads/desktop`, '--out', folder]);
  const document = await (await fetch(`${feed.url}/downloads/desktop/latest.json`)).json();
  assert.equal(document.version, '1.2.0');
  const entry = document.platforms['linux-x86_64-deb'];
  // A package of one kind is never listed under the entry that copies of every kind read.
  assert.deepEqual(Object.keys(document.platforms), ['linux-x86_64-deb']);
  const signature = Buffer.from(entry.signature, 'base64').toString();
  assert.match(signature, /^untrusted comment: .*\n.*\ntrusted comment: version:1\.2\.0 file:kestrelin-desktop_1\.2\.0_x86_64\.deb\n/);

  const answer = await fetch(entry.url, { headers: { accept: 'application/octet-stream' } });
  assert.equal(answer.headers.get('content-type'), 'application/octet-stream');
  assert.equal(await answer.text(), 'package bytes');
  // The signature holds for the served bytes.
  const sigFile = path.join(folder, 'check.minisig');
  await writeFile(sigFile, signature);
  execFileSync('minisign', ['-V', '-q', '-p', path.join(keys, 'test.pub'), '-x', sigFile,
    '-m', path.join(folder, 'kestrelin-desktop_1.2.0_x86_64.deb')]);

  assert.equal((await fetch(`${feed.url}/downloads/desktop/..%2Fsecret`)).status, 404);
  assert.equal((await fetch(`${feed.url}/downloads/desktop/absent.deb`)).status, 404);
  assert.deepEqual(feed.requests.slice(0, 2).map((r) => r.accept), ['application/json', '*/*']);
  assert.ok((await readFile(path.join(folder, 'latest.json'), 'utf8')).endsWith('\n'));

  // Another kind joins the same release; a kind-neutral package alone takes the bare entry.
  for (const kind of ['appimage', 'any']) {
    execFileSync('node', [path.join(root, 'scripts/release.mjs'), '--package', built, '--version', '1.2.0',
      '--kind', kind, '--key', path.join(keys, 'test.key'), '--base-url', `${feed.url}/downloads/desktop`,
      '--out', folder]);
  }
  const both = JSON.parse(await readFile(path.join(folder, 'latest.json'), 'utf8'));
  assert.deepEqual(Object.keys(both.platforms).sort(), ['linux-x86_64', 'linux-x86_64-appimage', 'linux-x86_64-deb']);
  assert.match(both.platforms['linux-x86_64-appimage'].url, /_x86_64\.AppImage$/);
  assert.match(both.platforms['linux-x86_64'].url, /_x86_64\.bin$/);
});
