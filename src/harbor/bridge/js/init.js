// First at every page load: the bridge-present flag and the bridge object.
Object.defineProperty(window, '__harborPresent', { value: true });
if (!window.__harborBridge) {
  Object.defineProperty(window, '__harborBridge', { value: { plugins: {} } });
}
