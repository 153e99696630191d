import { it } from 'node:test';
import assert from 'node:assert/strict';
import { spawn } from 'node:child_process';
import { once } from 'node:events';
import { fileURLToPath } from 'node:url';

const MAIN = fileURLToPath(new URL('../src/main.js', import.meta.url));

function run(args) {
  const child = spawn(process.execPath, [MAIN, ...args], { stdio: ['ignore', 'pipe', 'pipe'] });
  const output = { stdout: '', stderr: '' };
  child.stdout.setEncoding('utf8').on('data', (chunk) => { output.stdout += chunk; });
  child.stderr.setEncoding('utf8').on('data', (chunk) => { output.stderr += chunk; });
  return { child, output };
}

it('prints one line with the address, serves on it and stops on SIGTERM', async () => {
  const { child, output } = run(['--port', '0']);
  while (!output.stdout.includes('\n')) await once(child.stdout, 'data');
  const match = /^devserver listening on (http:\/\/127\.0\.0\.1:(\d+))\n$/.exec(output.stdout);
  assert.ok(match, JSON.stringify(output.stdout));
  assert.notEqual(Number(match[2]), 0);

  const res = await fetch(`${match[1]}/_api/auth/login`, {
    method: 'POST',
    headers: { 'content-type': 'application/json' },
    body: JSON.stringify({ email: 'demo@kestrelin.test', password: 'kestrelin-demo' }),
  });
  assert.equal(res.status, 200);

  child.kill('SIGTERM');
  const [code] = await once(child, 'exit');
  assert.equal(code, 0);
  assert.equal(output.stdout.split('\n').length, 2, 'exactly one line on stdout');
  assert.equal(output.stderr, '');
});

it('refuses a port that is not a number', async () => {
  const { child, output } = run(['--port', '80a']);
  const [code] = await once(child, 'exit');
  assert.equal(code, 2);
  assert.equal(output.stdout, '');
  assert.match(output.stderr, /not a port number: 80a/);
});
