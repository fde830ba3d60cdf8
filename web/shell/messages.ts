// The page's language texts; the page runs in "zh". Compiled at build time (vite.config.ts).
export default {
  en: {
    main: "main",
    New: "New",
    Open: "Open",
    Edit: "Edit",
    Setting: "Setting",
    Language: "Language",
    Protocol: "Protocol",
  },
  zh: {
    main: "主界面",
    New: "新建",
    Open: "打开",
    Edit: "编辑",
    Setting: "设置",
    Language: "语言",
    Protocol: "数据发送协议",
  },
};
