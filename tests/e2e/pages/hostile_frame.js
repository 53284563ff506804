// A frame of another origin, without the call key, tries every route to the host and tells
// its parent what came back.
(async function () {
  const out = { bridge: typeof window.__harborBridge, handler: false, parent: 'readable', fetches: [] };
  try {
    void window.parent.__harborBridge.invoke;
  } catch (e) {
    out.parent = e.name;
  }
  const handlers = window.webkit && window.webkit.messageHandlers;
  const post = handlers && handlers.ipc ? (text) => handlers.ipc.postMessage(text) : null;
  out.handler = !!post;
  const call = (extra) =>
    JSON.stringify(Object.assign({ cmd: 'plugin:probe|mark', callback: 1, error: 2, payload: {}, options: {} }, extra));
  if (post) {
    post('['.repeat(100000) + ']'.repeat(100000));
    post('1e400');
    post('{"cmd":"plugin:probe|mark","callback":1,"error":2,"payload":[1e400],"__harborKey":"x"}');
    post(call({}));
    post(call({ __harborKey: 'guessed-key-00000000' }));
    post(call({ cmd: 'plugin:__harbor-channel-store|fetch', options: { headers: { 'Harbor-Data-Id': '0' } }, __harborKey: '' }));
  }
  const ipc = (cmd) => 'ipc://localhost/' + encodeURIComponent(cmd);
  const keyed = { 'Content-Type': 'application/json', 'Harbor-Key': 'guessed-key-00000000', 'Harbor-Ok-Id': '1', 'Harbor-Fail-Id': '2' };
  const tries = [
    ['mark', ipc('plugin:probe|mark'), keyed, '{}'],
    ['deep', ipc('plugin:probe|mark'), keyed, '['.repeat(100000)],
    ['channel', ipc('plugin:__harbor-channel-store|fetch'), Object.assign({ 'Harbor-Data-Id': '0' }, keyed), '{}']
  ];
  const later = (ms, value) => new Promise((r) => setTimeout(() => r(value), ms));
  for (const [name, url, headers, body] of tries) {
    const outcome = fetch(url, { method: 'POST', headers: headers, body: body }).then(
      (r) => r.text().then((t) => 'answered ' + r.status + ' ' + t),
      (e) => 'failed ' + e.name
    );
    out.fetches.push([name, await Promise.race([outcome, later(1500, 'pending')])]);
  }
  window.parent.postMessage({ frameReport: out }, '*');
})();
