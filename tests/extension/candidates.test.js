// The rules that pick a tab's media, run by node's own test runner.
'use strict';

const test = require('node:test');
const assert = require('node:assert');
const Candidates = require('../../extension/candidates.js');

function response(url, type, extra = {}) {
  const headers = [{ name: 'Content-Type', value: type }];
  for (const [name, value] of Object.entries(extra.headers || {}))
    headers.push({ name, value });
  return { url, statusCode: extra.status || 200, responseHeaders: headers };
}

test('classify by content type and by path', () => {
  const table = [
    ['https://cdn.example/master.m3u8', 'text/plain', 'hls'],
    ['https://cdn.example/play?id=1', 'application/vnd.apple.mpegURL', 'hls'],
    ['https://cdn.example/live/stream.mpd', '', 'dash'],
    ['https://cdn.example/x', 'application/dash+xml; charset=utf-8', 'dash'],
    ['https://cdn.example/seg-0001.ts', 'video/mp2t', 'segment'],
    ['https://cdn.example/chunk.m4s', 'application/octet-stream', 'segment'],
    ['https://cdn.example/talk.mp4', 'application/octet-stream', 'file'],
    ['https://cdn.example/media', 'video/webm', 'file'],
    ['https://cdn.example/song', 'audio/mpeg', 'file'],
    ['https://cdn.example/page.html', 'text/html', ''],
    ['https://cdn.example/app.js', 'application/javascript', ''],
    ['data:video/mp4;base64,AAAA', 'video/mp4', ''],
  ];
  for (const [url, type, kind] of table)
    assert.strictEqual(Candidates.classify(url, type), kind, url);
});

test('segments of a held stream are skipped, variants marked, sizes taken from ranges', () => {
  const list = [];
  assert.ok(Candidates.observe(list, response('https://cdn.example/master.m3u8', 'application/x-mpegurl')));
  assert.ok(Candidates.observe(list, response('https://cdn.example/v720/index.m3u8', 'application/x-mpegurl')));
  assert.ok(!Candidates.observe(list, response('https://cdn.example/v720/seg1.ts', 'video/mp2t')));
  assert.ok(!Candidates.observe(list, response('https://cdn.example/master.m3u8', 'application/x-mpegurl')));
  assert.ok(Candidates.observe(list, response('https://cdn.example/clip.mp4', 'video/mp4', {
    status: 206, headers: { 'Content-Range': 'bytes 0-1023/5000000' } })));
  assert.deepStrictEqual(list.map((entry) => [entry.kind, entry.variant, entry.size]), [
    ['hls', false, 0], ['hls', true, 0], ['file', false, 5000000]]);
});

test('the best candidate: master, else the largest file, else the page', () => {
  const page = 'https://www.example/watch';
  const files = [
    { url: 'https://cdn.example/small.mp4', kind: 'file', size: 10, variant: false },
    { url: 'https://cdn.example/large.mp4', kind: 'file', size: 900, variant: false },
  ];
  const streams = [
    { url: 'https://cdn.example/v1.m3u8', kind: 'hls', size: 0, variant: true },
    { url: 'https://cdn.example/master.m3u8', kind: 'hls', size: 0, variant: false },
  ];
  assert.strictEqual(Candidates.best([...files, ...streams], page), 'https://cdn.example/master.m3u8');
  assert.strictEqual(Candidates.best(files, page), 'https://cdn.example/large.mp4');
  assert.strictEqual(Candidates.best([], page), page);
});
