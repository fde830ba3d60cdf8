// The page's language texts; the page runs in "zh".
export const messages = {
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
