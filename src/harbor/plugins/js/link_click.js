// The opener's link-click script: a click on a link meant for a new browsing context
// (target "_blank", or Ctrl or Shift held) goes to the system's handler when it is an
// http, https, mailto or tel link; every other click stays with the browser.
(function () {
  var bridge = window.__harborBridge;
  var protocols = ['http:', 'https:', 'mailto:', 'tel:'];

  function anchorOf(event) {
    // The composed path crosses shadow roots; innermost first.
    var path = event.composedPath();
    for (var i = 0; i < path.length; i++) {
      var name = path[i] && path[i].nodeName;
      if (typeof name === 'string' && name.toUpperCase() === 'A') return path[i];
    }
    return null;
  }

  function targetOf(anchor) {
    if (anchor.hasAttribute('target')) return anchor.getAttribute('target');
    var base = anchor.ownerDocument && anchor.ownerDocument.querySelector('base[target]');
    return base ? base.getAttribute('target') : null;
  }

  window.addEventListener('click', function (event) {
    if (event.defaultPrevented || event.button !== 0 || event.metaKey || event.altKey) return;
    var anchor = anchorOf(event);
    if (!anchor) return;
    var target = targetOf(anchor);
    var href = anchor.href;
    if (!href) return;
    if (target !== '_blank' && !event.ctrlKey && !event.shiftKey) return;
    var url;
    try {
      url = new URL(href);
    } catch (e) {
      return;
    }
    if (protocols.indexOf(url.protocol) === -1) return;
    event.preventDefault();
    // Not awaited: a refusal leaves the click without effect.
    bridge.invoke('plugin:opener|open_url', { url: url.href }).catch(function () {});
  });
})();
