import "element-plus/dist/index.css";
import "splitpanes/dist/splitpanes.css";
import "./styles.css";
import { createApp } from "vue";
import { createI18n } from "vue-i18n";
import App from "./shell/App.vue";
import { makeRouter } from "./shell/router";
import { messages } from "./shell/messages";
import { markFirstScreen, startPage, uiSettings } from "./shell/startup";

// Nothing shows until the version, the profile and the open project are in memory.
void startPage().then(() => {
  const i18n = createI18n({ legacy: false, locale: uiSettings.language, messages });
  const router = makeRouter();
  markFirstScreen(router);
  createApp(App).use(router).use(i18n).mount("#app");
});
