// The drag region: a press in an element marked data-harbor-grip moves the frameless
// window (one click) or maximises and restores it (two clicks).
(function () {
  var attribute = 'data-harbor-grip';
  var clickableTags = { A: 1, BUTTON: 1, INPUT: 1, SELECT: 1, TEXTAREA: 1, LABEL: 1, SUMMARY: 1 };
  var clickableRoles = { button: 1, link: 1, menuitem: 1, tab: 1, checkbox: 1, radio: 1, 'switch': 1, option: 1 };

  function clickable(element) {
    if (clickableTags[element.tagName] === 1) return true;
    var editable = element.getAttribute('contenteditable');
    if (editable !== null && editable !== 'false') return true;
    var tabindex = element.getAttribute('tabindex');
    if (tabindex !== null && tabindex !== '-1') return true;
    var role = element.getAttribute('role');
    return role !== null && clickableRoles.hasOwnProperty(role);
  }

  // Walks the composed path from the target upwards; the first element that decides, decides.
  function inDragRegion(event) {
    var path = event.composedPath();
    for (var i = 0; i < path.length; i++) {
      var node = path[i];
      if (!(node instanceof HTMLElement)) continue;
      var value = node.getAttribute(attribute);
      if (value === null) {
        if (clickable(node)) return false;
        continue;
      }
      if (value === 'false') return false;
      if (value === 'deep') return true;
      // A plain mark covers the element itself, not what lies inside it.
      if (value === '' || value === 'true') return node === event.target;
    }
    return false;
  }

  document.addEventListener('mousedown', function (event) {
    if (event.button !== 0 || (event.detail !== 1 && event.detail !== 2)) return;
    if (!inDragRegion(event)) return;
    event.preventDefault();
    event.stopImmediatePropagation();
    var command = event.detail === 2 ? 'internal_toggle_maximize' : 'start_dragging';
    window.__harborBridge.invoke('plugin:window|' + command).catch(function (error) {
      console.error(error);
    });
  });
})();
