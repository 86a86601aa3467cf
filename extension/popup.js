// Lists what the active tab loaded; saves one or all of it through the background.
'use strict';

const api = typeof browser === 'object' ? browser : chrome;
const KindNames = { hls: 'HLS', dash: 'DASH', file: 'File' };

function show(text, error) {
  const message = document.getElementById('message');
  message.textContent = text;
  message.className = error ? 'error' : '';
}

async function save(tab, urls) {
  show('Sending to Quillmark…', false);
  const failure = await api.runtime.sendMessage({ type: 'save', tabId: tab.id, urls });
  show(failure || 'Quillmark took it.', Boolean(failure));
}

function row(tab, entry) {
  const item = document.createElement('li');
  const kind = document.createElement('span');
  kind.className = 'kind';
  kind.textContent = KindNames[entry.kind] + (entry.variant ? ' variant' : '');
  const address = document.createElement('span');
  address.className = 'address';
  address.textContent = entry.url;
  address.title = entry.url;
  const size = document.createElement('span');
  size.className = 'size';
  size.textContent = Candidates.sizeText(entry.size);
  const button = document.createElement('button');
  button.type = 'button';
  button.textContent = 'Save';
  button.addEventListener('click', () => save(tab, [entry.url]));
  item.append(kind, address, size, button);
  return item;
}

async function fill() {
  const [tab] = await api.tabs.query({ active: true, currentWindow: true });
  if (!tab)
    return;
  document.getElementById('title').textContent = tab.title || tab.url;
  const list = await api.runtime.sendMessage({ type: 'list', tabId: tab.id });
  const items = document.getElementById('list');
  for (const entry of list)
    items.append(row(tab, entry));
  document.getElementById('empty').hidden = list.length > 0;
  // Variants are parts of the stream their master already names.
  const chosen = list.filter((entry) => !entry.variant).map((entry) => entry.url);
  document.getElementById('save-all').addEventListener('click', () => save(tab, chosen.length ? chosen : [tab.url]));
}

fill();
