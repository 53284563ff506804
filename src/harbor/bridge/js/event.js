// The event dispatcher and the event internals. The host keeps the listener table; the
// page keeps, per event name and listener id, the target and the handler's callback id.
(function () {
  var bridge = window.__harborBridge;
  var LISTENERS = '__internal_unstable_listeners_object_id__';

  Object.defineProperty(window, '__internal_unstable_listeners_function_id__', {
    value: function (eventData, ids) {
      var listeners = (window[LISTENERS] || {})[eventData.event];
      if (!listeners) return;
      for (var i = 0; i < ids.length; i++) {
        var listener = listeners[ids[i]];
        if (!listener) continue;
        // Each handler gets its own record, so one handler cannot change another's id.
        bridge.runCallback(listener.handlerId, Object.assign({}, eventData, { id: ids[i] }));
      }
    }
  });

  Object.defineProperty(window, '__harborEventBus', {
    value: Object.freeze({
      unregisterListener: function (event, id) {
        var listeners = (window[LISTENERS] || {})[event];
        var listener = listeners && listeners[id];
        if (!listener) return;
        bridge.unregisterCallback(listener.handlerId);
        delete listeners[id];
      }
    })
  });
})();
