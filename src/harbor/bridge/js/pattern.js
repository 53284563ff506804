// The plain pattern: calls go straight to the host, no isolation frame.
Object.defineProperty(window, '__harborMode', {
  value: Object.freeze({ pattern: 'brownfield' })
});
