// Network provisioning: one time-out shared by every provisioning row.
export type ProvisionButton = "oneKey" | "hotspot" | "ble" | "stop" | "unbind";
