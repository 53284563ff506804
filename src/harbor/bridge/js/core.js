// Callbacks, convertFileSrc and invoke. __HARBOR_PROTOCOL_PREFIX__ and
// __HARBOR_PROTOCOL_SUFFIX__ are filled in by the host with the platform's form of a
// custom-protocol address (prefix + name + suffix + path).
(function () {
  var bridge = window.__harborBridge;
  function define(name, value) {
    Object.defineProperty(bridge, name, { value: value, enumerable: true });
  }

  var callbacks = new Map();
  // Ids are drawn from the cryptographic source 64 at a time: each draw is a call into the
  // engine, and every call takes two ids.
  var idBuffer = new Uint32Array(64);
  var idNext = idBuffer.length;
  function freshId() {
    var id;
    do {
      if (idNext === idBuffer.length) {
        window.crypto.getRandomValues(idBuffer);
        idNext = 0;
      }
      id = idBuffer[idNext++];
    } while (callbacks.has(id));
    return id;
  }

  define('callbacks', callbacks);
  define('transformCallback', function (callback, once) {
    var id = freshId();
    callbacks.set(id, function (data) {
      if (once) callbacks.delete(id);
      return callback && callback(data);
    });
    return id;
  });
  define('unregisterCallback', function (id) {
    callbacks.delete(id);
  });
  define('runCallback', function (id, data) {
    var callback = callbacks.get(id);
    if (callback) {
      callback(data);
    } else {
      console.warn('[harbor] callback id ' + id + ' was not found; the page may have been reloaded while the host was still working on a call');
    }
  });
  define('convertFileSrc', function (path, protocol) {
    if (protocol === undefined) protocol = 'asset';
    return __HARBOR_PROTOCOL_PREFIX__ + protocol + __HARBOR_PROTOCOL_SUFFIX__ + encodeURIComponent(path);
  });

  // A send that throws (a header name the platform refuses, a payload it cannot carry)
  // fails its own call only, and leaves no callback behind.
  function sendOrFail(message, fail) {
    try {
      bridge.ipc(message);
    } catch (e) {
      fail(e);
    }
  }

  // Sends wait here until the bridge object has its ipc member.
  var waiting = [];
  var polling = null;
  function send(message, fail) {
    if (bridge.ipc) {
      sendOrFail(message, fail);
      return;
    }
    waiting.push([message, fail]);
    if (polling !== null) return;
    polling = setInterval(function () {
      if (!bridge.ipc) return;
      clearInterval(polling);
      polling = null;
      waiting.splice(0).forEach(function (queued) {
        sendOrFail(queued[0], queued[1]);
      });
    }, 50);
  }

  // The two once-callbacks of a call, registered as transformCallback would register them;
  // whichever runs first removes both.
  define('invoke', function (cmd, payload, options) {
    if (payload === undefined) payload = {};
    return new Promise(function (resolve, reject) {
      var callback = freshId();
      callbacks.set(callback, function (data) {
        callbacks.delete(callback);
        callbacks.delete(error);
        resolve(data);
      });
      var error = freshId();
      callbacks.set(error, function (data) {
        callbacks.delete(error);
        callbacks.delete(callback);
        reject(data);
      });
      send({ cmd: cmd, callback: callback, error: error, payload: payload, options: options }, function (e) {
        callbacks.delete(callback);
        callbacks.delete(error);
        reject(e);
      });
    });
  });
})();
