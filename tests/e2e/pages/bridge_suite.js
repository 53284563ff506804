// Runs the bridge's round trips in a real page and reports what it saw through the bridge.
(function () {
  const B = window.__harborBridge;
  const results = {};
  let warnings = 0;
  const warn = console.warn.bind(console);
  console.warn = function () {
    warnings++;
    warn.apply(null, arguments);
  };
  async function attempt(name, fn) {
    try {
      results[name] = await fn();
    } catch (e) {
      results[name] = { rejected: e instanceof Error ? String(e) : e };
    }
  }
  const size = (v) => (v instanceof ArrayBuffer ? v.byteLength : Array.isArray(v) ? v.length : JSON.stringify(v).length);
  (async () => {
    results.present = window.__harborPresent === true;
    results.pattern = window.__harborMode.pattern;
    await attempt('json', () => B.invoke('plugin:probe|echo', { a: 1, s: 'x' }));
    await attempt('empty', () => B.invoke('plugin:probe|echo'));
    // The values the transports' replacer writes in a form of its own, beside plain ones.
    await attempt('replaced', () => {
      const bare = Object.create(null);
      bare.x = 1;
      return B.invoke('plugin:probe|echo', {
        m: new Map([['a', 1]]), u: new Uint8Array([1, 2]), b: new Uint8Array([3]).buffer,
        s: { __harborSerialize: () => ({ hooked: true }) }, d: new Date(Date.UTC(2020, 0, 1)), n: bare, l: [1, { y: [2] }]
      });
    });
    await attempt('raw', async () => Array.from(new Uint8Array(await B.invoke('plugin:probe|echo', new Uint8Array([1, 2, 255])))));
    await attempt('rawLarge', async () => size(await B.invoke('plugin:probe|raw_of_size', { size: 5000 })));
    await attempt('jsonLarge', async () => JSON.stringify(await B.invoke('plugin:probe|json_of_size', { size: 12000 })).length);
    await attempt('version', () => B.invoke('plugin:app|version'));
    await attempt('thirdPart', () => B.invoke('plugin:probe|echo|extra'));
    await attempt('moduleLess', () => B.invoke('nothing_here'));
    await attempt('fetchNeverRefused', () =>
      B.invoke('plugin:__harbor-channel-store|fetch', null, { headers: { 'Harbor-Data-Id': '999' } }));
    // Emits reach every page that listens: each page listens to a name of its own.
    const ping = 'ping' + location.pathname;
    await attempt('events', async () => {
      const got = [];
      const h1 = B.transformCallback((e) => got.push(['first', e.id, e.payload]));
      const h2 = B.transformCallback((e) => got.push(['second', e.id, e.payload]));
      const id1 = await B.invoke('plugin:event|listen', { event: ping, target: { kind: 'Any' }, handler: h1 });
      const id2 = await B.invoke('plugin:event|listen', { event: ping, target: { kind: 'Any' }, handler: h2 });
      await B.invoke('plugin:event|emit', { event: ping, payload: { n: 1 } });
      for (let i = 0; i < 50 && got.length < 2; i++) await new Promise((r) => setTimeout(r, 20));
      return { ids: [id1, id2], got: got };
    });
    await attempt('illegalName', () => B.invoke('plugin:event|listen', { event: 'bad name', target: { kind: 'Any' }, handler: 1 }));
    await attempt('channel', () =>
      new Promise((resolve) => {
        const seen = [];
        const id = B.transformCallback((m) => {
          seen.push(m.end ? { end: true, index: m.index } : { index: m.index, size: size(m.message) });
          if (seen.length === 4) resolve(seen.sort((a, b) => a.index - b.index || (a.end ? 1 : -1)));
        });
        B.invoke('plugin:probe|stream', { channel: '__CHANNEL__:' + id });
      }));
    results.warnings = warnings;
    await B.invoke('plugin:probe|report', { page: location.pathname, results: results });
  })();
})();
