// The components' style sheets come with their imports (vite.config.ts), in the order of first
// import. Where two set the same property with equal weight the later wins, so the table-column
// sheet goes before the table's, as in the library's full sheet (the selection cell's padding).
import "element-plus/es/components/table-column/style/css";
import "splitpanes/dist/splitpanes.css";
import { createApp } from "vue";
import { createI18n } from "vue-i18n";
import App from "./shell/App.vue";
import { makeRouter } from "./shell/router";
import messages from "./shell/messages";
import { markFirstScreen, startPage, uiSettings } from "./shell/startup";
// After the views, whose imports bring the library's style sheets: the page's own rules win.
import "./styles.css";

// Nothing shows until the version, the profile and the open project are in memory.
void startPage().then(() => {
  const i18n = createI18n({ legacy: false, locale: uiSettings.language, messages });
  const router = makeRouter();
  markFirstScreen(router);
  createApp(App).use(router).use(i18n).mount("#app");
});
