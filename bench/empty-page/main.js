window.webkit.messageHandlers.qel.postMessage({ cmd: "plugin:app|version", args: {} });
