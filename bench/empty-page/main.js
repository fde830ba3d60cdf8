const host = window.webkit.messageHandlers.qel;
host.postMessage({ cmd: "plugin:app|version", args: {} });
// The first screen, marked as the app marks its own: two animation frames after the page is up.
requestAnimationFrame(() => requestAnimationFrame(() => host.postMessage({ cmd: "plugin:app|name", args: {} })));
