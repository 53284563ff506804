// The plain pattern hands every message to the transport as it is.
(function () {
  var bridge = window.__harborBridge;
  Object.defineProperty(bridge, 'ipc', {
    value: function (message) {
      bridge.postMessage(message);
    }
  });
})();
