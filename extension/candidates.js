// What a tab loaded that looks like media, and which of it to save. Pure functions over
// plain objects, so the service worker, the Firefox background page and the tests share them.
'use strict';

const StreamTypes = {
  'application/vnd.apple.mpegurl': 'hls',
  'application/x-mpegurl': 'hls',
  'audio/mpegurl': 'hls',
  'audio/x-mpegurl': 'hls',
  'application/dash+xml': 'dash',
};
const StreamExtensions = { m3u8: 'hls', mpd: 'dash' };
const FileExtensions = new Set([
  'mp4', 'm4v', 'webm', 'mkv', 'mov', 'flv', 'ogv', 'mp3', 'm4a', 'ogg', 'oga', 'opus', 'flac', 'wav',
]);
// The pieces a stream is made of: never worth saving alone while the tab holds the stream.
const SegmentExtensions = new Set(['ts', 'm4s', 'm4f', 'cmfv', 'cmfa', 'aac', 'vtt', 'webvtt']);
const SegmentTypes = new Set(['video/mp2t', 'video/iso.segment', 'audio/iso.segment']);

function headerValue(headers, name) {
  const found = (headers || []).find((header) => header.name.toLowerCase() === name);
  return found ? found.value || '' : '';
}

function pathExtension(url) {
  let path;
  try {
    path = new URL(url).pathname;
  } catch (error) {
    return '';
  }
  const slash = path.lastIndexOf('/');
  const dot = path.lastIndexOf('.');
  return dot > slash ? path.slice(dot + 1).toLowerCase() : '';
}

// The whole size a response names: the total of a Content-Range, else its length.
function responseSize(status, headers) {
  const range = /\/(\d+)\s*$/.exec(headerValue(headers, 'content-range'));
  if (range)
    return Number(range[1]);
  const length = Number(headerValue(headers, 'content-length'));
  return status === 200 && Number.isFinite(length) && length > 0 ? length : 0;
}

// 'hls', 'dash', 'file', 'segment' or '' (not media) for one response.
function classify(url, contentType) {
  if (!/^https?:/i.test(url))
    return '';
  const type = (contentType || '').split(';')[0].trim().toLowerCase();
  const extension = pathExtension(url);
  if (StreamTypes[type] || StreamExtensions[extension])
    return StreamTypes[type] || StreamExtensions[extension];
  if (SegmentTypes.has(type) || SegmentExtensions.has(extension))
    return 'segment';
  if (type.startsWith('video/') || type.startsWith('audio/') || FileExtensions.has(extension))
    return 'file';
  return '';
}

// Takes one response into a tab's list (an array, changed in place); true when the list
// changed. A segment counts only while the tab holds no stream; a playlist or manifest
// after the first one of the tab is marked a variant (players load the master first).
function observe(list, response) {
  let kind = classify(response.url, headerValue(response.responseHeaders, 'content-type'));
  if (!kind)
    return false;
  const holdsStream = list.some((entry) => entry.kind === 'hls' || entry.kind === 'dash');
  if (kind === 'segment') {
    if (holdsStream)
      return false;
    kind = 'file';
  }
  const size = responseSize(response.statusCode, response.responseHeaders);
  const known = list.find((entry) => entry.url === response.url);
  if (known) {
    if (size <= known.size)
      return false;
    known.size = size;
    return true;
  }
  const streams = kind === 'hls' || kind === 'dash';
  list.push({ url: response.url, kind, size, variant: streams && holdsStream });
  return true;
}

// The address to save for the tab: a master playlist or manifest before its variants,
// the largest file otherwise; none: the page itself, for Quillmark's own rules.
function best(list, pageUrl) {
  const master = list.find((entry) => (entry.kind === 'hls' || entry.kind === 'dash') && !entry.variant);
  if (master)
    return master.url;
  const stream = list.find((entry) => entry.kind === 'hls' || entry.kind === 'dash');
  if (stream)
    return stream.url;
  const files = list.filter((entry) => entry.kind === 'file');
  if (files.length)
    return files.reduce((largest, entry) => (entry.size > largest.size ? entry : largest)).url;
  return pageUrl;
}

function sizeText(bytes) {
  if (!bytes)
    return '';
  const units = ['bytes', 'KB', 'MB', 'GB'];
  let value = bytes;
  let unit = 0;
  while (value >= 1024 && unit < units.length - 1) {
    value /= 1024;
    ++unit;
  }
  return unit === 0 ? `${value} bytes` : `${value.toFixed(1)} ${units[unit]}`;
}

const Candidates = { classify, observe, best, sizeText, responseSize };
if (typeof module === 'object' && module.exports)
  module.exports = Candidates;
