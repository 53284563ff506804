// postMessage: the custom-protocol transport, and the posted-message fallback that a page
// uses for good once a protocol request has failed. __HARBOR_CALL_KEY__ is filled in by
// the host with the run's call key.
(function () {
  var bridge = window.__harborBridge;
  var callKey = __HARBOR_CALL_KEY__;
  var protocolFailed = false;

  // The platform's posting function and fetch, taken now, before any page script runs: a
  // page's DOM can shadow globals later (an element named "ipc"), and the messages carry
  // the call key. They are called through Reflect.apply, taken now too: the engine calls
  // a bound platform function by a slower road.
  var apply = Reflect.apply;
  var postText = (function () {
    var handlers = window.webkit && window.webkit.messageHandlers;
    var target = handlers && handlers.ipc ? handlers.ipc : window.chrome && window.chrome.webview;
    if (target) {
      var post = target.postMessage;
      return function (text) {
        apply(post, target, [text]);
      };
    }
    return function () {
      throw new Error('the posted-message interface is not available');
    };
  })();
  var fetchFunction = window.fetch;
  function fetchHost(address, init) {
    return apply(fetchFunction, window, [address, init]);
  }
  var Headers = window.Headers;

  function replacer(key, value) {
    if (value instanceof Map) return Object.fromEntries(value.entries());
    if (value instanceof Uint8Array) return Array.from(value);
    if (value instanceof ArrayBuffer) return Array.from(new Uint8Array(value));
    if (value !== null && typeof value === 'object' && typeof value.__harborSerialize === 'function') {
      return value.__harborSerialize();
    }
    return value;
  }

  // True when JSON.stringify gives the same text with the replacer as without: the value
  // holds only plain objects, arrays and primitives, none with toJSON or the serialisation
  // hook (checked within a budget of values and depth). The replacer costs the engine a
  // call per value written.
  var objectPrototype = Object.prototype;
  var arrayPrototype = Array.prototype;
  var getPrototypeOf = Object.getPrototypeOf;
  var ownKeys = Object.keys;
  var isArray = Array.isArray;
  function plainBudget(value, budget, depth) {
    if (value === null || typeof value !== 'object') return budget - 1;
    if (depth > 32 || typeof value.toJSON === 'function' || typeof value.__harborSerialize === 'function') return -1;
    var prototype = getPrototypeOf(value);
    var i;
    if (isArray(value)) {
      if (prototype !== arrayPrototype) return -1;
      for (i = 0; i < value.length && budget >= 0; i++) budget = plainBudget(value[i], budget, depth + 1);
    } else {
      if (prototype !== objectPrototype && prototype !== null) return -1;
      var keys = ownKeys(value);
      for (i = 0; i < keys.length && budget >= 0; i++) budget = plainBudget(value[keys[i]], budget, depth + 1);
    }
    return budget - 1;
  }
  function payloadText(payload) {
    return plainBudget(payload, 4096, 0) >= 0 ? JSON.stringify(payload) : JSON.stringify(payload, replacer);
  }

  // Raw payloads: an ArrayBuffer, a typed-array view, or an array of byte values. Both
  // transports send them as bytes; an array with anything but bytes fails the call.
  function rawBytes(payload) {
    if (payload instanceof ArrayBuffer) return new Uint8Array(payload);
    if (ArrayBuffer.isView(payload)) return new Uint8Array(payload.buffer, payload.byteOffset, payload.byteLength);
    if (!Array.isArray(payload)) return null;
    for (var i = 0; i < payload.length; i++) {
      var b = payload[i];
      if (typeof b !== 'number' || !(b >= 0 && b <= 255) || Math.floor(b) !== b) {
        throw new TypeError('an array payload must hold bytes (integers from 0 to 255)');
      }
    }
    return new Uint8Array(payload);
  }

  // The caller's headers, checked as the protocol transport would check them.
  function callerHeaders(message) {
    return new Headers((message.options && message.options.headers) || {});
  }

  var keyText = JSON.stringify(callKey);
  // The options member of a call without options of its own, by [raw payload][protocol failed].
  var plainOptions = [false, true].map(function (raw) {
    var headers = JSON.stringify({ 'Content-Type': raw ? 'application/octet-stream' : 'application/json' });
    return [false, true].map(function (failed) {
      return '{"headers":' + headers + ',"customProtocolIpcBlocked":' + failed + '}';
    });
  });

  // The text JSON.stringify(data, replacer) makes of a call without options, written from
  // its parts: the replacer then runs over the payload only. Nothing when the call needs
  // the whole path (options, a payload with its own toJSON, one that writes as nothing).
  function plainPostedText(message, bytes) {
    if (message.options != null || typeof message.cmd !== 'string') return undefined;
    var payload = message.payload;
    var text;
    if (bytes) {
      text = '[' + bytes.join(',') + ']';
    } else {
      if (payload !== null && typeof payload === 'object' && typeof payload.toJSON === 'function') return undefined;
      text = payloadText(payload);
      if (text === undefined) return undefined;
    }
    return '{"cmd":' + JSON.stringify(message.cmd) + ',"callback":' + message.callback + ',"error":' + message.error +
      ',"options":' + plainOptions[bytes ? 1 : 0][protocolFailed ? 1 : 0] + ',"payload":' + text +
      ',"__harborKey":' + keyText + '}';
  }

  function sendPosted(message) {
    var bytes = rawBytes(message.payload);
    var plain = plainPostedText(message, bytes);
    if (plain !== undefined) {
      postText(plain);
      return;
    }
    var headers = {};
    callerHeaders(message).forEach(function (value, name) {
      if (name !== 'content-type') headers[name] = value;
    });
    headers['Content-Type'] = bytes ? 'application/octet-stream' : 'application/json';
    var options = Object.assign({}, message.options, { headers: headers, customProtocolIpcBlocked: protocolFailed });
    var data = {
      cmd: message.cmd,
      callback: message.callback,
      error: message.error,
      options: options,
      payload: bytes ? Array.from(bytes) : message.payload
    };
    data.__harborKey = callKey;
    postText(JSON.stringify(data, replacer));
  }

  // The protocol address of each command key, made once.
  var addresses = new Map();
  function addressOf(cmd) {
    var address = addresses.get(cmd);
    if (address === undefined) {
      address = bridge.convertFileSrc(cmd, 'ipc');
      if (addresses.size >= 256) addresses.clear();
      addresses.set(cmd, address);
    }
    return address;
  }

  function sendByProtocol(message) {
    var bytes = rawBytes(message.payload);
    var type = bytes ? 'application/octet-stream' : 'application/json';
    var headers;
    if (message.options && message.options.headers) {
      headers = callerHeaders(message);
      headers.set('Content-Type', type);
      headers.set('Harbor-Ok-Id', String(message.callback));
      headers.set('Harbor-Fail-Id', String(message.error));
      headers.set('Harbor-Key', callKey);
    } else {
      // The same four headers, without a Headers object of our own: fetch makes one anyway.
      headers = { 'Content-Type': type, 'Harbor-Ok-Id': String(message.callback), 'Harbor-Fail-Id': String(message.error), 'Harbor-Key': callKey };
    }
    var body = bytes || payloadText(message.payload);
    var address = typeof message.cmd === 'string' ? addressOf(message.cmd) : bridge.convertFileSrc(message.cmd, 'ipc');
    fetchHost(address, { method: 'POST', body: body, headers: headers }).then(
      function (response) {
        var target = response.headers.get('Harbor-Outcome') === 'ok' ? message.callback : message.error;
        var type = response.headers.get('Content-Type') || '';
        var comma = type.indexOf(',');
        if (comma >= 0) type = type.slice(0, comma);
        var read = type === 'application/json' ? response.json() : type === 'text/plain' ? response.text() : response.arrayBuffer();
        // Its own chain, not returned: a returned promise costs the outer one two more turns.
        read.then(
          function (data) {
            bridge.runCallback(target, data);
          },
          function (error) {
            bridge.runCallback(message.error, String(error));
          }
        ).catch(logError);
      },
      // The host answers every request it receives, so a failed fetch never reached it
      // (the protocol is blocked): the call goes again by posted message, and only then.
      function () {
        if (!protocolFailed) {
          protocolFailed = true;
          console.warn('[harbor] the custom-protocol transport failed; the posted-message interface is used from now on');
        }
        try {
          sendPosted(message);
        } catch (e) {
          bridge.runCallback(message.error, String(e));
        }
      }
    ).catch(logError);
  }

  function logError(error) {
    console.error(error);
  }

  Object.defineProperty(bridge, 'postMessage', {
    value: function (message) {
      if (protocolFailed) sendPosted(message);
      else sendByProtocol(message);
    }
  });
})();
