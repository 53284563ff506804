// The plain pattern hands every message to the transport as it is.
Object.defineProperty(window.__harborBridge, 'ipc', {
  value: function (message) {
    window.__harborBridge.postMessage(message);
  }
});
