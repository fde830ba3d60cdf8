import { ref } from "vue";

// Flags shared by several views.

// "qel": received bytes go to the frame decoder; "ymodem": to the Ymodem receiver.
export const receiveMode = ref("qel");
// While true, a credential answer from the module fills the editor's record.
export const keyQueryFill = ref(false);
export const controlSettingsVisible = ref(false);
export const aboutVisible = ref(false);
export const openDrawerVisible = ref(false);
export const projectFormVisible = ref(false);
export const projectEditMode = ref(false);
