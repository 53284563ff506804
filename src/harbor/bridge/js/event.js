// The event dispatcher and the event internals. The host keeps the listener table; the
// page keeps, per event name and listener id, the target and the handler's callback id.
(function () {
  var bridge = window.__harborBridge;
  var LISTENERS = '__internal_unstable_listeners_object_id__';
  var hasOwn = Object.prototype.hasOwnProperty;

  // The listeners of one event, looked up as own members only: the table has no prototype,
  // and no event name reaches Object.prototype.
  function listenersOf(event) {
    var all = window[LISTENERS];
    return all && hasOwn.call(all, event) ? all[event] : undefined;
  }

  Object.defineProperty(window, '__internal_unstable_listeners_function_id__', {
    value: function (eventData, ids) {
      var listeners = listenersOf(eventData.event);
      if (!listeners) return;
      for (var i = 0; i < ids.length; i++) {
        var listener = hasOwn.call(listeners, ids[i]) ? listeners[ids[i]] : undefined;
        if (!listener) continue;
        // Each handler gets its own record, so one handler cannot change another's id.
        bridge.runCallback(listener.handlerId, Object.assign({}, eventData, { id: ids[i] }));
      }
    }
  });

  Object.defineProperty(window, '__harborEventBus', {
    value: Object.freeze({
      unregisterListener: function (event, id) {
        var listeners = listenersOf(event);
        var listener = listeners && hasOwn.call(listeners, id) ? listeners[id] : undefined;
        if (!listener) return;
        bridge.unregisterCallback(listener.handlerId);
        delete listeners[id];
      }
    })
  });
})();
