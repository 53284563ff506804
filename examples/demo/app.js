// The demo calls the host only through the page bridge that harbor injects into every page.
const bridge = window.__harborBridge;
const invoke = (command, args) => bridge.invoke(command, args);

function row(list, name, value, failed) {
  const dt = document.createElement('dt');
  const dd = document.createElement('dd');
  dt.textContent = name;
  dd.textContent = typeof value === 'string' ? value : JSON.stringify(value);
  if (failed) dd.className = 'error';
  list.append(dt, dd);
}

async function show(list, name, command, args) {
  try {
    row(list, name, await invoke(command, args));
  } catch (error) {
    row(list, name, String(error), true);
  }
}

async function appFacts() {
  const facts = document.getElementById('facts');
  await show(facts, 'name', 'plugin:app|name');
  await show(facts, 'version', 'plugin:app|version');
  await show(facts, 'identifier', 'plugin:app|identifier');
  await show(facts, 'bridge version', 'plugin:app|harbor_version');
  await show(facts, 'installer kind', 'plugin:app|bundle_type');
  await show(facts, 'multiple windows', 'plugin:app|supports_multiple_windows');
  await show(facts, 'not granted', 'plugin:app|exit', { code: 0 });
}

async function events() {
  const list = document.getElementById('events');
  let count = 0;
  const handler = bridge.transformCallback((event) => {
    const item = document.createElement('li');
    item.textContent = `${event.event} #${event.id}: ${JSON.stringify(event.payload)}`;
    list.append(item);
  });
  await invoke('plugin:event|listen', { event: 'demo://ping', target: { kind: 'Any' }, handler });
  const emit = () => invoke('plugin:event|emit', { event: 'demo://ping', payload: { count: ++count, at: new Date().toISOString() } });
  document.getElementById('emit').addEventListener('click', emit);
  await emit();
}

async function image() {
  const width = 16, height = 16;
  const rgba = new Uint8Array(width * height * 4);
  for (let y = 0; y < height; y++) {
    for (let x = 0; x < width; x++) {
      const i = (y * width + x) * 4;
      rgba.set([x * 16, y * 16, 255 - x * 8, 255], i);
    }
  }
  const facts = document.getElementById('image-facts');
  try {
    const rid = await invoke('plugin:image|new', { rgba, width, height });
    const size = await invoke('plugin:image|size', { rid });
    const pixels = new Uint8ClampedArray(await invoke('plugin:image|rgba', { rid }));
    document.getElementById('image').getContext('2d').putImageData(new ImageData(pixels, size.width, size.height), 0, 0);
    row(facts, 'resource id', rid);
    row(facts, 'size', `${size.width} × ${size.height}`);
    row(facts, 'bytes back', pixels.length);
    await invoke('plugin:resources|close', { rid });
    await show(facts, 'after close', 'plugin:image|size', { rid });
  } catch (error) {
    row(facts, 'image', String(error), true);
  }
}

async function windowFacts() {
  // Window queries answer as the window module provides them.
  const list = document.getElementById('window');
  await show(list, 'title', 'plugin:window|title', { label: 'main' });
  await show(list, 'inner size', 'plugin:window|inner_size', { label: 'main' });
  await show(list, 'scale factor', 'plugin:window|scale_factor', { label: 'main' });
  await show(list, 'outer position', 'plugin:window|outer_position');
  await show(list, 'maximised', 'plugin:window|is_maximized');
  await show(list, 'primary monitor', 'plugin:window|primary_monitor');
}

// The title bar's buttons call the granted window commands.
for (const [id, command] of [['minimize', 'minimize'], ['maximize', 'toggle_maximize'], ['close', 'close']])
  document.getElementById(id).addEventListener('click', () => invoke('plugin:window|' + command).catch(console.error));

appFacts().then(events).then(image).then(windowFacts);
