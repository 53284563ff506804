// Hostile input from a page the bridge serves, and from a cross-origin frame inside it
// that has no call key. Reports what it saw through the bridge.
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
      results[name] = { rejected: e instanceof Error ? e.name + ': ' + e.message : e };
    }
  }
  const later = (ms, value) => new Promise((r) => setTimeout(() => r(value), ms));
  const pendingOr = (promise, ms) =>
    Promise.race([promise.then((v) => ({ settled: String(v) }), (e) => ({ settled: String(e) })), later(ms, 'pending')]);
  const frameReport = new Promise((resolve) => {
    window.addEventListener('message', (e) => {
      if (e.data && e.data.frameReport) resolve(e.data.frameReport);
    });
  });

  (async () => {
    // Several calls at once, the first of the page: one warning at most when they fail.
    await attempt('together', () => Promise.all([1, 2, 3].map((n) => B.invoke('plugin:probe|echo', { n: n }))).then((a) => a.length));
    await attempt('keyToNamedFrame', async () => {
      const sink = document.getElementById('named').contentWindow;
      for (let i = 0; i < 100 && !sink.received; i++) await later(20);
      await B.invoke('plugin:probe|echo', { after: 'frame' });
      await later(100);
      return sink.received.length;
    });
    await attempt('proto', async () => {
      const listened = [];
      for (const name of ['__proto__', 'constructor', 'toString']) {
        const got = [];
        const handler = B.transformCallback((e) => got.push(Object.prototype.hasOwnProperty.call(e.payload, '__proto__')));
        await B.invoke('plugin:event|listen', { event: name, target: { kind: 'Any' }, handler: handler });
        await B.invoke('plugin:event|emit', { event: name, payload: JSON.parse('{"__proto__": {"admin": true}, "n": 1}') });
        for (let i = 0; i < 50 && got.length < 1; i++) await later(20);
        // Other pages may emit the same names: every delivery must keep the member.
        listened.push([name, got.length > 0 && got.every(Boolean)]);
      }
      const arr = [];
      arr.push(1);  // throws once Object.prototype holds numeric setters
      const echoed = await B.invoke('plugin:probe|proto');
      return {
        listened: listened,
        pushWorks: arr.length === 1,
        prototypeKeys: Object.getOwnPropertyNames(Object.prototype).filter((k) => /^\d+$/.test(k)).length,
        objectKeys: Object.keys(Object).length,
        ownProto: Object.prototype.hasOwnProperty.call(echoed, '__proto__'),
        protoValue: Object.getOwnPropertyDescriptor(echoed, '__proto__') ? echoed['__proto__'].admin === true : false,
        plainPrototype: Object.getPrototypeOf(echoed) === Object.prototype
      };
    });
    await attempt('badHeader', async () => {
      const before = B.callbacks.size;
      let error = null;
      try {
        await B.invoke('plugin:probe|echo', {}, { headers: { 'bad name': 'x' } });
      } catch (e) {
        error = e.name;
      }
      return { error: error, leftBehind: B.callbacks.size - before };
    });
    await attempt('arrays', async () => [await B.invoke('plugin:probe|kind', [1, 2, 3]), await B.invoke('plugin:probe|kind', { a: [1, 2, 3] })]);
    await attempt('notBytes', () => B.invoke('plugin:probe|kind', [1, 300]));
    await attempt('silent', () => B.invoke('plugin:probe|silent'));
    await attempt('deep', () => pendingOr(B.invoke('plugin:probe|echo', { a: JSON.parse('['.repeat(128) + ']'.repeat(128)) }), 1000));
    await attempt('wrongKey', () =>
      pendingOr(
        fetch(B.convertFileSrc('plugin:probe|mark', 'ipc'), {
          method: 'POST',
          body: '['.repeat(100000),
          headers: { 'Content-Type': 'application/json', 'Harbor-Key': 'x'.repeat(20), 'Harbor-Ok-Id': '1', 'Harbor-Fail-Id': '2' }
        }),
        1500
      ));
    if (location.pathname === '/top') {
      await attempt('tooLarge', () => B.invoke('plugin:probe|echo', new Uint8Array(64 * 1024 * 1024 + 1)));
      await attempt('frame', () => Promise.race([frameReport, later(8000, 'no report')]));
    }
    // Last: the page breaks its own listener table, so a listen cannot be registered.
    await attempt('listenFails', async () => {
      Object.defineProperty(window, '__internal_unstable_listeners_object_id__', {
        get() {
          throw new Error('the table is locked');
        }
      });
      return B.invoke('plugin:event|listen', { event: 'late', target: { kind: 'Any' }, handler: 1 });
    });
    results.warnings = warnings;
    await B.invoke('plugin:probe|report', { page: location.pathname, results: results });
  })();
})();
