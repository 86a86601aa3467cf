// Watches what each tab loads, keeps its media per tab, and hands the chosen addresses,
// with the page's referrer, user agent and cookies, to Quillmark's native-messaging host.
'use strict';

// Chromium runs this file alone as a service worker; Firefox loads candidates.js first.
if (typeof importScripts === 'function')
  importScripts('candidates.js');

const api = typeof browser === 'object' ? browser : chrome;
const HostName = 'com.tarselsoftware.quillmark';
const MenuId = 'save-with-quillmark';
const MissingHost =
  'Quillmark\'s browser host is not installed. Install the Quillmark package, or run ' +
  '"quillmark --install-browser-hosts" once, then try again.';

// Per-tab lists survive the service worker being stopped between events.
function tabKey(tabId) {
  return `tab-${tabId}`;
}

async function listOf(tabId) {
  const key = tabKey(tabId);
  const stored = await api.storage.session.get(key);
  return stored[key] || [];
}

async function keepList(tabId, list) {
  await api.storage.session.set({ [tabKey(tabId)]: list });
  await api.action.setBadgeText({ tabId, text: list.length ? String(list.length) : '' });
}

// One response at a time per tab, so two arriving together do not lose each other.
const queues = new Map();
function serialised(tabId, work) {
  const next = (queues.get(tabId) || Promise.resolve()).then(work, work);
  queues.set(tabId, next.catch(() => {}));
  return next;
}

api.webRequest.onHeadersReceived.addListener(
  (details) => {
    if (details.tabId < 0 || details.type === 'main_frame')
      return;
    serialised(details.tabId, async () => {
      const list = await listOf(details.tabId);
      if (Candidates.observe(list, details))
        await keepList(details.tabId, list);
    });
  },
  { urls: ['http://*/*', 'https://*/*'] },
  ['responseHeaders']
);

// A new page in the tab starts a new list.
api.webRequest.onBeforeRequest.addListener(
  (details) => {
    if (details.tabId >= 0)
      serialised(details.tabId, () => keepList(details.tabId, []));
  },
  { urls: ['http://*/*', 'https://*/*'], types: ['main_frame'] }
);

api.tabs.onRemoved.addListener((tabId) => {
  serialised(tabId, () => api.storage.session.remove(tabKey(tabId)));
});

// The cookies the browser would send to each address, once each.
async function cookiesFor(urls) {
  const cookies = [];
  const seen = new Set();
  for (const url of urls) {
    for (const cookie of await api.cookies.getAll({ url })) {
      const key = `${cookie.domain}\n${cookie.path}\n${cookie.name}`;
      if (seen.has(key))
        continue;
      seen.add(key);
      cookies.push({
        name: cookie.name,
        value: cookie.value,
        domain: cookie.domain,
        path: cookie.path,
        secure: cookie.secure,
        hostOnly: cookie.hostOnly,
      });
    }
  }
  return cookies;
}

async function messageFor(tab, media) {
  return {
    kind: 'save',
    page: tab.url,
    title: tab.title || '',
    media,
    referrer: tab.url,
    userAgent: navigator.userAgent,
    cookies: await cookiesFor(media.length ? media : [tab.url]),
  };
}

function sendNative(message) {
  if (typeof browser === 'object')
    return browser.runtime.sendNativeMessage(HostName, message);
  return new Promise((resolve, reject) => {
    chrome.runtime.sendNativeMessage(HostName, message, (answer) => {
      if (chrome.runtime.lastError)
        reject(new Error(chrome.runtime.lastError.message));
      else
        resolve(answer);
    });
  });
}

// What the user is told: empty when Quillmark took the job.
async function save(tab, media) {
  let answer;
  try {
    answer = await sendNative(await messageFor(tab, media));
  } catch (error) {
    return /not found|no such native application|not registered|forbidden/i.test(error.message)
      ? MissingHost
      : `Quillmark could not be reached: ${error.message}`;
  }
  if (!answer || answer.ok !== true)
    return `Quillmark refused: ${(answer && answer.error) || 'no answer'}`;
  return '';
}

function tell(text) {
  if (!text)
    return;
  api.notifications.create({ type: 'basic', iconUrl: 'icons/quillmark-48.png', title: 'Save with Quillmark', message: text });
}

async function saveBest(tab) {
  const list = await listOf(tab.id);
  tell(await save(tab, [Candidates.best(list, tab.url)]));
}

api.commands.onCommand.addListener(async (command) => {
  if (command !== 'save-best')
    return;
  const [tab] = await api.tabs.query({ active: true, currentWindow: true });
  if (tab)
    await saveBest(tab);
});

api.runtime.onInstalled.addListener(() => {
  api.contextMenus.create({ id: MenuId, title: 'Save with Quillmark', contexts: ['link', 'video', 'audio'] });
});

api.contextMenus.onClicked.addListener(async (info, tab) => {
  if (info.menuItemId !== MenuId || !tab)
    return;
  const address = info.linkUrl || info.srcUrl || '';
  // A player fed by script plays a blob: the tab's own best candidate stands for it.
  if (/^https?:/i.test(address))
    tell(await save(tab, [address]));
  else
    await saveBest(tab);
});

// The popup asks for the tab's list and sends what the user picked.
api.runtime.onMessage.addListener((request, sender, reply) => {
  if (sender.id !== api.runtime.id)
    return false;
  if (request.type === 'list') {
    listOf(request.tabId).then(reply);
    return true;
  }
  if (request.type === 'save') {
    api.tabs.get(request.tabId).then((tab) => save(tab, request.urls)).then(reply);
    return true;
  }
  return false;
});
