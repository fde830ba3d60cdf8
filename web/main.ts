import "./styles.css";
import { createApp, h, ref } from "vue";
import { getVersion } from "./host";

const version = ref("");
getVersion().then(
  (v) => (version.value = v),
  (e) => console.error(e),
);

createApp({ render: () => h("div", { id: "qel-root" }, ["qel-tools ", version.value]) }).mount("#app");
