// Only when the configuration asks for it: no page may change the global object prototype.
Object.freeze(Object.prototype);
