// postMessage: the custom-protocol transport, and the posted-message fallback that a page
// uses for good once a protocol request has failed. __HARBOR_CALL_KEY__ is filled in by
// the host with the run's call key.
(function () {
  var bridge = window.__harborBridge;
  var callKey = __HARBOR_CALL_KEY__;
  var protocolFailed = false;

  function replacer(key, value) {
    if (value instanceof Map) return Object.fromEntries(value.entries());
    if (value instanceof Uint8Array) return Array.from(value);
    if (value instanceof ArrayBuffer) return Array.from(new Uint8Array(value));
    if (value !== null && typeof value === 'object' && typeof value.__harborSerialize === 'function') {
      return value.__harborSerialize();
    }
    return value;
  }

  function encode(payload) {
    if (payload instanceof ArrayBuffer || ArrayBuffer.isView(payload)) {
      return { contentType: 'application/octet-stream', data: payload };
    }
    // A plain array would go out as its text ("1,2,3"): send its byte values instead.
    if (Array.isArray(payload)) {
      return { contentType: 'application/octet-stream', data: new Uint8Array(payload) };
    }
    return { contentType: 'application/json', data: JSON.stringify(payload, replacer) };
  }

  function postText(text) {
    if (window.ipc && typeof window.ipc.postMessage === 'function') {
      window.ipc.postMessage(text);
    } else {
      window.webkit.messageHandlers.ipc.postMessage(text);
    }
  }

  function sendPosted(message) {
    var options = Object.assign({}, message.options, { customProtocolIpcBlocked: protocolFailed });
    var data = {
      cmd: message.cmd,
      callback: message.callback,
      error: message.error,
      options: options,
      payload: message.payload
    };
    data.__harborKey = callKey;
    postText(JSON.stringify(data, replacer));
  }

  function sendByProtocol(message) {
    var encoded = encode(message.payload);
    var headers = new Headers((message.options && message.options.headers) || {});
    headers.set('Content-Type', encoded.contentType);
    headers.set('Harbor-Ok-Id', String(message.callback));
    headers.set('Harbor-Fail-Id', String(message.error));
    headers.set('Harbor-Key', callKey);
    fetch(bridge.convertFileSrc(message.cmd, 'ipc'), { method: 'POST', body: encoded.data, headers: headers }).then(
      function (response) {
        var target = response.headers.get('Harbor-Outcome') === 'ok' ? message.callback : message.error;
        var type = (response.headers.get('Content-Type') || '').split(',')[0];
        var read = type === 'application/json' ? response.json() : type === 'text/plain' ? response.text() : response.arrayBuffer();
        return read.then(function (data) {
          bridge.runCallback(target, data);
        });
      },
      function () {
        console.warn('[harbor] the custom-protocol transport failed; the posted-message interface is used from now on');
        protocolFailed = true;
        sendPosted(message);
      }
    ).catch(function (error) {
      console.error(error);
    });
  }

  Object.defineProperty(bridge, 'postMessage', {
    value: function (message) {
      if (protocolFailed) sendPosted(message);
      else sendByProtocol(message);
    }
  });
})();
