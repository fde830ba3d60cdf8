// The UI library's select keeps Escape to itself also while its list is closed, so the drawer
// or dialog around it never hears the key. Seen on its way down, an Escape bound for a select
// whose list is closed closes the overlay instead; with the list open the select closes the list.
export function selectEscape(close: () => void) {
  const openLists = new Set<string>();
  return {
    // The select's visible-change handler.
    listShown(select: string, visible: boolean) {
      if (visible) openLists.add(select);
      else openLists.delete(select);
    },
    // A keydown handler in the capture phase, on an element holding the selects.
    onKeydown(event: KeyboardEvent) {
      if (event.key !== "Escape" || openLists.size > 0) return;
      if (event.target instanceof Element && event.target.closest(".el-select")) close();
    },
  };
}
